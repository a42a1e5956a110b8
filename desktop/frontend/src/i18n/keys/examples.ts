import type { Row } from '../tables';

// The example editor and the response comparison.
const rows: readonly Row[] = [
  ['Пример не найден', 'Example not found', 'Мисал табылган жок'],
  ['Возможно, его удалили или переименовали.', 'It may have been deleted or renamed.', 'Балким, аны өчүрүшкөн же атын өзгөртүшкөн.'],
  ['К запросу', 'Back to Request', 'Сурамга'],
  ['Вернуться к запросу (Esc)', 'Back to the request (Esc)', 'Сурамга кайтуу (Esc)'],
  ['Название примера', 'Example name', 'Мисалдын аталышы'],
  ['Код ответа', 'Status code', 'Жооп коду'],
  ['Дублировать пример', 'Duplicate Example', 'Мисалдын көчүрмөсүн түзүү'],
  ['Сохранено', 'Saved', 'Сакталды'],
  ['Сохранение…', 'Saving…', 'Сакталууда…'],
  ['Не сохранено', 'Not saved', 'Сакталган жок'],

  ['Запрос для этого примера не сохранён', 'No request is stored for this example', 'Бул мисал үчүн сурам сакталган эмес'],
  [
    'Пример создан в старой версии или импортирован без запроса.',
    'The example was made by an older version or imported without a request.',
    'Мисал эски версияда түзүлгөн же сурамсыз импорттолгон.',
  ],
  ['Взять из текущего запроса', 'Take from the Current Request', 'Учурдагы сурамдан алуу'],
  ['Адрес запроса', 'Request URL', 'Сурамдын дареги'],
  ['Пустое тело', 'Empty body', 'Бош тулку'],
  ['Бинарный ответ', 'Binary response', 'Экилик жооп'],
  ['Content-Type не задан', 'No Content-Type set', 'Content-Type берилген эмес'],
  ['Сессия', 'Session', 'Сессия'],
  ['отправлено {sent}, получено {got}', '{sent} sent, {got} received', '{sent} жөнөтүлдү, {got} алынды'],
  ['Удалить сообщение', 'Delete Message', 'Билдирүүнү өчүрүү'],

  ['Сравнение ответов', 'Compare Responses', 'Жоопторду салыштыруу'],
  ['Текущий ответ', 'Current response', 'Учурдагы жооп'],
  ['Предыдущий ответ ({time})', 'Previous response ({time})', 'Мурунку жооп ({time})'],
  ['Ответ в {time}', 'Response at {time}', '{time} убактагы жооп'],
  ['Пример «{name}»', 'Example “{name}”', '«{name}» мисалы'],
  ['С чем сравнить', 'Compare with', 'Эмне менен салыштыруу'],
  ['Без учёта порядка полей', 'Ignore field order', 'Талаалардын тартибин эске албоо'],
  ['Без служебных заголовков', 'Ignore service headers', 'Кызматтык баш саптарсыз'],
  ['(двоичные данные)', '(binary data)', '(экилик маалымат)'],
  ['Тело совпадает', 'Body matches', 'Тулку дал келет'],
  ['Тело: {n} отличие|Тело: {n} отличия|Тело: {n} отличий', 'Body: {n} difference|Body: {n} differences', 'Тулку: {n} айырма|Тулку: {n} айырма'],
  ['Тело отличается', 'Body differs', 'Тулку айырмаланат'],
  ['Заголовки совпадают', 'Headers match', 'Баш саптар дал келет'],
  [
    'Заголовки: {n} отличие|Заголовки: {n} отличия|Заголовки: {n} отличий',
    'Headers: {n} difference|Headers: {n} differences',
    'Баш саптар: {n} айырма|Баш саптар: {n} айырма',
  ],
  ['…и ещё {n}', '…and {n} more', '…жана дагы {n}'],
  [
    'Сравнивать не с чем: отправьте запрос ещё раз или сохраните пример.',
    'Nothing to compare with: send the request again or save an example.',
    'Салыштыра турган нерсе жок: сурамды дагы бир жолу жөнөтүңүз же мисал сактаңыз.',
  ],
];

export default rows;
