import type { Row } from '../tables';

// The collection runner, and the words its neighbours (mock server, scenarios, load test) share.
const rows: readonly Row[] = [
  ['Остановить', 'Stop', 'Токтотуу'],
  ['Запустить', 'Run', 'Иштетүү'],
  ['Запустить снова', 'Run Again', 'Кайра иштетүү'],
  ['остановлен', 'stopped', 'токтотулду'],
  ['Уже идёт другой прогон', 'Another run is already in progress', 'Башка жүргүзүү жүрүп жатат'],
  ['тестов пройдено', 'tests passed', 'өткөн тесттер'],
  ['упало', 'failed', 'кулагандар'],
  ['ошибка', 'error', 'ката'],
  ['ок', 'ok', 'ок'],
  ['пропущен', 'skipped', 'өткөрүлдү'],
  ['Открыть запрос', 'Open Request', 'Сурамды ачуу'],
  ['Сохранить переменные из скриптов', 'Save variables set by scripts', 'Скрипттер койгон өзгөрмөлөрдү сактоо'],

  ['Прогон завершён: ошибок {n}', 'Run finished: {n} failed', 'Жүргүзүү бүттү: каталар {n}'],
  ['Прогон завершён без ошибок', 'Run finished without errors', 'Жүргүзүү катасыз бүттү'],
  ['Запуск', 'Run', 'Жүргүзүү'],
  ['{n} запрос|{n} запроса|{n} запросов', '{n} request|{n} requests', '{n} сурам|{n} сурам'],
  ['Повторов', 'Iterations', 'Кайталоолор'],
  ['по файлу', 'from the file', 'файл боюнча'],
  ['Пауза между запросами, мс', 'Delay between requests, ms', 'Сурамдардын ортосундагы тыныгуу, мс'],
  ['Данные (CSV / JSON)', 'Data (CSV / JSON)', 'Маалымат (CSV / JSON)'],
  [
    'Каждая строка файла — отдельный повтор с её переменными',
    'Each row of the file is an iteration of its own with its variables',
    'Файлдын ар бир сабы — өз өзгөрмөлөрү менен өзүнчө кайталоо',
  ],
  ['Остановить при первой ошибке', 'Stop at the first failure', 'Биринчи катада токтотуу'],
  ['запросов с ошибками', 'requests with errors', 'катасы бар сурамдар'],
  ['Все', 'All', 'Баары'],
  ['С ошибками', 'Failed', 'Каталуулар'],
  ['Порядок выполнения', 'Run order', 'Аткаруу тартиби'],
  ['В этой папке нет запросов.', 'This folder has no requests.', 'Бул папкада сурамдар жок.'],
  [
    'Порядок задаётся перетаскиванием в дереве слева. Тот же прогон в CI: corvane-cli run — см. документацию.',
    'The order is set by dragging in the tree on the left. The same run in CI: corvane-cli run — see the documentation.',
    'Тартип сол жактагы дарактан сүйрөө менен коюлат. Ошол эле жүргүзүү CI’да: corvane-cli run — документацияны караңыз.',
  ],
];

export default rows;
