import type { Row } from '../tables';

// The network console.
const rows: readonly Row[] = [
  [
    'всё, что ушло в сеть: редиректы, получение токенов, запросы из скриптов',
    'everything that went over the network: redirects, token requests, requests from scripts',
    'тармакка кеткендин баары: багыттоолор, токен алуу, скрипттерден сурамдар',
  ],
  ['Фильтр: адрес, метод или статус', 'Filter: URL, method or status', 'Чыпка: дарек, ыкма же статус'],
  ['Ответ', 'Response', 'Жооп'],
  ['Ответа нет', 'No response', 'Жооп жок'],
  ['Ничего не найдено.', 'Nothing found.', 'Эч нерсе табылган жок.'],
  [
    'Пока пусто. Отправьте запрос — здесь появится каждый сетевой обмен.',
    'Nothing yet. Send a request — every network exchange will appear here.',
    'Азырынча бош. Сурам жөнөтүңүз — ар бир тармак алмашуусу ушул жерде көрүнөт.',
  ],
];

export default rows;
