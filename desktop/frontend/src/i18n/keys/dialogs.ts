import type { Row } from '../tables';

// The cookies and AI agents dialogs.
const rows: readonly Row[] = [
  ['Cookies коллекции', 'Collection Cookies', 'Коллекциянын cookies'],
  ['Фильтр по домену или имени', 'Filter by domain or name', 'Домен же ат боюнча чыпкалоо'],
  ['{n} cookie|{n} cookie|{n} cookie', '{n} cookie|{n} cookies', '{n} cookie|{n} cookie'],
  ['Удалить cookies домена', 'Delete the domain’s cookies', 'Домендин cookies’терин өчүрүү'],
  ['Удалить cookies', 'Delete Cookies', 'Cookies өчүрүү'],
  ['Удалить все cookies домена {domain}?', 'Delete every cookie of the domain {domain}?', '{domain} домениндеги бардык cookies өчүрүлсүнбү?'],
  ['Удалить все cookies этой коллекции?', 'Delete every cookie of this collection?', 'Бул коллекциянын бардык cookies өчүрүлсүнбү?'],
  ['Удалить все', 'Delete All', 'Баарын өчүрүү'],
  ['до конца сессии', 'until the session ends', 'сеанс бүткөнгө чейин'],
  ['поддомены', 'subdomains', 'субдомендер'],
  ['домен', 'domain', 'домен'],
  ['field::имя', 'name', 'аты'],
  ['путь', 'path', 'жол'],
  ['и поддомены', 'and subdomains', 'жана субдомендер'],
  ['Укажите домен и имя cookie', 'Enter the cookie’s domain and name', 'Cookie’нин доменин жана атын көрсөтүңүз'],
  ['Cookies нет', 'No cookies', 'Cookies жок'],
  [
    'Они появятся, когда сервер установит их через Set-Cookie. Хранятся только на этом компьютере, в Git не попадают.',
    'They appear when a server sets them with Set-Cookie. They are kept on this computer only and never go into Git.',
    'Сервер аларды Set-Cookie аркылуу орноткондо пайда болот. Бул компьютерде гана сакталат, Git’ке түшпөйт.',
  ],

  [
    'ИИ-агент (например, Claude Code, Cursor или Codex) может добавлять в коллекции API-операции, которые он написал, и по ним писать клиентский код, интеграции и фронтенд.',
    'An AI agent (such as Claude Code, Cursor or Codex) can add the API operations it wrote to collections, and write client code, integrations and front ends from them.',
    'ЖИ-агент (мисалы, Claude Code, Cursor же Codex) өзү жазган API-операцияларды коллекцияларга кошуп, алар боюнча кардар кодун, интеграцияларды жана фронтендди жаза алат.',
  ],
  ['Способ подключения', 'How to connect', 'Туташуу жолу'],
  ['Для себя: все коллекции', 'For yourself: every collection', 'Өзүңүз үчүн: бардык коллекциялар'],
  [
    'Сервером работает само приложение. Агент видит все коллекции, открытые в Corvane, и может подключить другие по пути или ссылке Git.',
    'The app itself is the server. The agent sees every collection opened in Corvane and can add others by path or Git link.',
    'Сервер катары колдонмонун өзү иштейт. Агент Corvane’де ачылган бардык коллекцияларды көрөт жана башкаларын жолу же Git шилтемеси боюнча кошо алат.',
  ],
  ['Для команды: эта коллекция', 'For the team: this collection', 'Команда үчүн: ушул коллекция'],
  ['Настройка в репозитории для всех участников. Нужен corvane-cli.', 'Set up in the repository for every member. Needs corvane-cli.', 'Репозиторийде бардык катышуучулар үчүн жөндөө. corvane-cli керек.'],
  ['corvane-cli не найден на этом компьютере. Установите его:', 'corvane-cli was not found on this computer. Install it:', 'corvane-cli бул компьютерден табылган жок. Аны орнотуңуз:'],
  ['Другие', 'Others', 'Башкалар'],
  ['Команда (один раз, для всех проектов):', 'Command (once, for every project):', 'Буйрук (бир жолу, бардык долбоорлор үчүн):'],
  ['Добавить в .mcp.json', 'Add to .mcp.json', '.mcp.json’ге кошуу'],
  ['Обновить .mcp.json', 'Update .mcp.json', '.mcp.json’ди жаңыртуу'],
  [
    'Файл в корне репозитория общий для команды: закоммитьте его, и сервер появится у всех.',
    'The file at the repository’s root is shared by the team: commit it, and everyone gets the server.',
    'Репозиторийдин түбүндөгү файл командага жалпы: аны коммит кылсаңыз, сервер баарында пайда болот.',
  ],
  ['Сервер corvane уже есть в .mcp.json.', 'The corvane server is already in .mcp.json.', 'corvane сервери .mcp.json’де мурунтан бар.'],
  ['Или командой в корне репозитория:', 'Or with a command at the repository’s root:', 'Же репозиторийдин түбүндө буйрук менен:'],
  ['Команда:', 'Command:', 'Буйрук:'],
  ['Файл {file}:', 'File {file}:', '{file} файлы:'],
  ['Команда «MCP: Open User Configuration», файл mcp.json:', 'The “MCP: Open User Configuration” command, the file mcp.json:', '«MCP: Open User Configuration» буйругу, mcp.json файлы:'],
  ['Любой клиент MCP (stdio):', 'Any MCP client (stdio):', 'Каалаган MCP кардары (stdio):'],
  ['Агенту без MCP достаточно описания формата:', 'An agent without MCP only needs the format description:', 'MCP’си жок агентке форматтын сүрөттөмөсү жетиштүү:'],
  ['Сохранено: {file}', 'Saved: {file}', 'Сакталды: {file}'],
  ['Что можно попросить:', 'What you can ask for:', 'Эмне сурансаңыз болот:'],
  [
    '«Добавь в коллекцию Shop API, в папку Orders, операцию, которую ты только что написал»',
    '“Add the operation you just wrote to the Shop API collection, in the Orders folder”',
    '«Азыр эле жазган операцияңды Shop API коллекциясынын Orders папкасына кош»',
  ],
  ['«Задокументируй API этого проекта в Corvane»', '“Document this project’s API in Corvane”', '«Бул долбоордун API’син Corvane’де документте»'],
  [
    '«Открой репозиторий github.com/team/shop на ветке develop и сделай страницу заказов по его операциям»',
    '“Open the repository github.com/team/shop at the develop branch and build an orders page from its operations”',
    '«github.com/team/shop репозиторийин develop бутагында ачып, анын операциялары боюнча буйрутмалар барагын жаса»',
  ],
  ['В Claude Code есть готовые команды {doc} и {use}.', 'Claude Code has the ready commands {doc} and {use}.', 'Claude Code’до даяр {doc} жана {use} буйруктары бар.'],
  [
    'Секреты агент в файлы не пишет: он объявляет их без значения, а значения вы задаёте в окружениях.',
    'The agent writes no secrets into files: it declares them without a value, and you set the values in environments.',
    'Агент сырларды файлдарга жазбайт: аларды маанисиз жарыялайт, ал эми маанилерин сиз чөйрөлөрдө бересиз.',
  ],
];

export default rows;
