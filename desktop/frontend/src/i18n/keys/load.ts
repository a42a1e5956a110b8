import type { Row } from '../tables';

// The load test view.
const rows: readonly Row[] = [
  ['Нагрузочный тест завершён: запросов {n}, ошибок {e}', 'Load test finished: {n} requests, {e} errors', 'Жүктөм тести бүттү: сурамдар {n}, каталар {e}'],
  ['Потоков', 'Workers', 'Агымдар'],
  ['Режим', 'Mode', 'Режим'],
  ['Количество запросов', 'Request count', 'Сурамдардын саны'],
  ['Длительность', 'Duration', 'Узактыгы'],
  ['Запросов', 'Requests', 'Сурамдар'],
  ['Секунд', 'Seconds', 'Секунд'],
  ['Разгон, с', 'Ramp-up, s', 'Ылдамдатуу, с'],
  ['За сколько секунд запустить все потоки', 'How many seconds it takes to start all workers', 'Бардык агымдарды канча секундда иштетүү'],
  ['Лимит, запросов/с', 'Limit, requests/s', 'Чек, сурам/с'],
  ['без лимита', 'no limit', 'чексиз'],
  ['Выполнять скрипты', 'Run scripts', 'Скрипттерди аткаруу'],
  ['Упавшие тесты считаются ошибками', 'Failed tests count as errors', 'Кулаган тесттер ката деп эсептелет'],
  ['Уже идёт другой нагрузочный тест', 'Another load test is already running', 'Башка жүктөм тести жүрүп жатат'],
  [
    'Нагружайте только свои серверы или те, на тест которых у вас есть разрешение',
    'Load only your own servers or those you have permission to test',
    'Өзүңүздүн серверлериңизди же сынаганга уруксатыңыз бар серверлерди гана жүктөңүз',
  ],
  [
    'Запрос отправляется параллельно из нескольких потоков — так же, как кнопкой «Отправить», но без истории. Переменные подставляются заново для каждого запроса, поэтому {{$guid}} и {{$timestamp}} каждый раз новые.',
    'The request is sent in parallel from several workers — just as with the “Send” button, but without history. Variables are filled in anew for every request, so {{$guid}} and {{$timestamp}} are new each time.',
    'Сурам бир нече агымдан катар жөнөтүлөт — «Жөнөтүү» баскычындагыдай эле, бирок тарыхка жазылбайт. Өзгөрмөлөр ар бир сурам үчүн кайрадан коюлат, ошондуктан {{$guid}} жана {{$timestamp}} ар дайым жаңы.',
  ],
  [
    'Ошибкой считается сетевая ошибка, статус 400 и выше или упавший тест. Тот же тест в CI: corvane-cli load — см. документацию.',
    'An error is a network error, a status of 400 or above, or a failed test. The same test in CI: corvane-cli load — see the documentation.',
    'Ката деп тармак катасы, 400 жана андан жогору статус же кулаган тест эсептелет. Ошол эле тест CI’да: corvane-cli load — документацияны караңыз.',
  ],
  ['потоков', 'workers', 'агымдар'],
  ['получено', 'received', 'алынды'],
  ['завершён', 'finished', 'бүттү'],
  ['в среднем за тест', 'average over the test', 'тест боюнча орточо'],
  ['Ошибки', 'Errors', 'Каталар'],
  ['95% запросов быстрее', '95% of requests are faster', 'Сурамдардын 95% тезирээк'],
  ['Запросов в секунду', 'Requests per second', 'Секундасына сурамдар'],
  ['p95 задержки, мс', 'p95 latency, ms', 'p95 кечигүү, мс'],
  ['Задержка', 'Latency', 'Кечигүү'],
  ['среднее', 'average', 'орточо'],
  ['Коды ответа', 'Status codes', 'Жооп коддору'],
  ['Частые ошибки', 'Top errors', 'Көп кездешкен каталар'],
  ['Нет ошибок', 'No errors', 'Ката жок'],
  ['Данные появятся через секунду…', 'Data will appear in a second…', 'Маалымат бир секунддан кийин пайда болот…'],
  ['ошибки', 'errors', 'каталар'],
];

export default rows;
