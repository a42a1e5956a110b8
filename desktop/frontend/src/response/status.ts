// Status codes: their colour and the explanation shown as their title.

import { k } from '../i18n';

export type StatusTone = 'rose' | 'orange' | 'sky' | 'green' | 'grey';

export function statusTone(status: number | undefined): StatusTone {
  const code = status ?? 0;
  if (code >= 500) return 'rose';
  if (code >= 400) return 'orange';
  if (code >= 300) return 'sky';
  if (code >= 200) return 'green';
  return 'grey';
}

/** Explanations by code, as catalogue keys. */
export const statusExplanations: Readonly<Record<number, string>> = {
  200: k('Успешно'),
  201: k('Создано'),
  202: k('Принято в обработку'),
  204: k('Успешно, без тела'),
  301: k('Перемещено навсегда'),
  302: k('Временно перемещено'),
  304: k('Не изменилось (кэш)'),
  400: k('Неверный запрос — проверьте параметры и тело'),
  401: k('Нужна авторизация — проверьте токен на вкладке «Авторизация»'),
  403: k('Доступ запрещён — у токена нет прав'),
  404: k('Не найдено — проверьте адрес'),
  405: k('Метод не поддерживается этим адресом'),
  409: k('Конфликт с текущим состоянием'),
  415: k('Неподдерживаемый Content-Type'),
  422: k('Данные не прошли проверку'),
  429: k('Слишком много запросов — повторите позже'),
  500: k('Внутренняя ошибка сервера'),
  502: k('Ошибка шлюза (прокси / балансировщик)'),
  503: k('Сервис недоступен'),
  504: k('Шлюз не дождался ответа'),
};
