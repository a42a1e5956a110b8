import type { Row } from '../tables';

// The mock server view.
const rows: readonly Row[] = [
  [
    'Отдаёт сохранённые примеры ответов. Маршруты строятся из адресов запросов, {{id}} и :id — любой сегмент пути.',
    'Serves the saved response examples. Routes are built from the request addresses; {{id}} and :id match any path segment.',
    'Сакталган жооп мисалдарын берет. Маршруттар сурамдардын даректеринен түзүлөт, {{id}} жана :id — жолдун каалаган бөлүгү.',
  ],
  ['Порт', 'Port', 'Порт'],
  ['Окружение (для {{baseUrl}} в адресах)', 'Environment (for {{baseUrl}} in addresses)', 'Чөйрө (даректердеги {{baseUrl}} үчүн)'],
  ['Сначала добавьте примеры ответов', 'Add response examples first', 'Адегенде жооп мисалдарын кошуңуз'],
  ['Адрес скопирован', 'Address copied', 'Дарек көчүрүлдү'],
  ['Скопировать адрес', 'Copy Address', 'Даректи көчүрүү'],
  ['Маршруты', 'Routes', 'Маршруттар'],
  ['{n} пример|{n} примера|{n} примеров', '{n} example|{n} examples', '{n} мисал|{n} мисал'],
  [
    'Нет примеров. Отправьте запрос и нажмите «В примеры» в панели ответа — пример появится в дереве под запросом.',
    'No examples. Send a request and press “To Examples” in the response panel — the example appears in the tree under the request.',
    'Мисалдар жок. Сурамды жөнөтүп, жооп панелинде «Мисалдарга» баскычын басыңыз — мисал дарактагы сурамдын астында пайда болот.',
  ],
  ['Выбор примера: {header} или {status}. Задержка: {delay}.', 'Choosing an example: {header} or {status}. Delay: {delay}.', 'Мисалды тандоо: {header} же {status}. Кечиктирүү: {delay}.'],
  ['X-Mock-Example: имя', 'X-Mock-Example: name', 'X-Mock-Example: аты'],
  ['Обращения', 'Hits', 'Кайрылуулар'],
  ['Ждём запросов…', 'Waiting for requests…', 'Сурамдар күтүлүүдө…'],
  ['Сервер не запущен.', 'The server is not running.', 'Сервер иштетилген жок.'],
];

export default rows;
