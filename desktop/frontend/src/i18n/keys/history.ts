import type { Row } from '../tables';

// The history list of the sidebar.
const rows: readonly Row[] = [
  ['Последние запросы', 'Recent requests', 'Акыркы сурамдар'],
  ['Очистить историю', 'Clear History', 'Тарыхты тазалоо'],
  ['Удалить всю историю запросов этой коллекции?', 'Delete the whole request history of this collection?', 'Бул коллекциянын сурамдар тарыхын толугу менен өчүрөсүзбү?'],
  ['История пуста', 'History is empty', 'Тарых бош'],
  ['Здесь появятся отправленные запросы', 'Sent requests will appear here', 'Жөнөтүлгөн сурамдар ушул жерде пайда болот'],
  ['Сегодня', 'Today', 'Бүгүн'],
  ['Вчера', 'Yesterday', 'Кечээ'],
  ['Открыть отправленную версию', 'Open the Sent Version', 'Жөнөтүлгөн нускасын ачуу'],
  ['Копировать адрес', 'Copy URL', 'Даректи көчүрүү'],
  [
    'Открыта отправленная версия запроса — сохраните, если она нужна',
    'The sent version of the request is open — save it if you need it',
    'Сурамдын жөнөтүлгөн нускасы ачылды — керек болсо сактаңыз',
  ],
];

export default rows;
