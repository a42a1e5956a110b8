import type { Row } from '../tables';

// The variables table, the environments dialog, the folder and collection settings, and the
// program settings.
const rows: readonly Row[] = [
  // The variables table.
  ['Переменная', 'Variable', 'Өзгөрмө'],
  ['Удалить переменную', 'Delete Variable', 'Өзгөрмөнү өчүрүү'],
  ['Текущее значение', 'Current value', 'Учурдагы мааниси'],
  ['Сделать значение открытым?', 'Make the value open?', 'Маанини ачык кылуу керекпи?'],
  [
    'Значение «{name}» будет записано в файл окружения и попадёт в Git при следующем коммите.',
    'The value of “{name}” will be written to the environment file and go into Git with the next commit.',
    '«{name}» мааниси чөйрөнүн файлына жазылып, кийинки коммит менен Git’ке түшөт.',
  ],
  ['Сделать открытым', 'Make Open', 'Ачык кылуу'],

  // The environments dialog.
  ['Новое окружение', 'New Environment', 'Жаңы чөйрө'],
  ['Сравнить окружения', 'Compare Environments', 'Чөйрөлөрдү салыштыруу'],
  ['Сохранить изменения в окружении «{name}»?', 'Save the changes to the environment “{name}”?', '«{name}» чөйрөсүндөгү өзгөртүүлөр сакталсынбы?'],
  ['Название окружения', 'Environment name', 'Чөйрөнүн аталышы'],
  ['Цвет метки', 'Label colour', 'Белгинин түсү'],
  ['Цвет метки: виден у названия окружения и у кнопки отправки', 'Label colour: shown by the environment’s name and by the send button', 'Белгинин түсү: чөйрөнүн аталышында жана жөнөтүү баскычында көрүнөт'],
  ['Без цвета', 'No colour', 'Түссүз'],
  ['Красный', 'Red', 'Кызыл'],
  ['Янтарный', 'Amber', 'Сары'],
  ['Зелёный', 'Green', 'Жашыл'],
  ['Синий', 'Blue', 'Көк'],
  ['Фиолетовый', 'Purple', 'Кызгылт көк'],
  ['Активное', 'Active', 'Активдүү'],
  ['Сделать активным', 'Make Active', 'Активдүү кылуу'],
  [
    'Текущие значения (→) заданы скриптами через pm.environment.set. Они действуют только у вас и не попадают в Git.',
    'Current values (→) were set by scripts with pm.environment.set. They apply to you only and never go into Git.',
    'Учурдагы маанилерди (→) скрипттер pm.environment.set аркылуу берген. Алар сизде гана иштейт жана Git’ке түшпөйт.',
  ],
  ['Только в текущих', 'Only among the current ones', 'Учурдагыларда гана'],
  [
    'Секретные значения хранятся в локальном файле этого компьютера (системное хранилище паролей недоступно) и не попадают в Git.',
    'Secret values are kept in a local file on this computer (the system password store is not available) and never go into Git.',
    'Сырдуу маанилер бул компьютердеги жергиликтүү файлда сакталат (системалык сырсөз сактагычы жеткиликсиз) жана Git’ке түшпөйт.',
  ],
  [
    'Секретные значения хранятся в системном хранилище паролей и не попадают в Git.',
    'Secret values are kept in the system password store and never go into Git.',
    'Сырдуу маанилер системалык сырсөз сактагычында сакталат жана Git’ке түшпөйт.',
  ],
  ['Удалить окружение', 'Delete Environment', 'Чөйрөнү өчүрүү'],
  [
    'Удалить окружение «{name}»? Его секреты тоже будут удалены из хранилища.',
    'Delete the environment “{name}”? Its secrets will be removed from the store too.',
    '«{name}» чөйрөсү өчүрүлсүнбү? Анын сырлары да сактагычтан өчүрүлөт.',
  ],
  ['Укажите название окружения', 'Enter the environment’s name', 'Чөйрөнүн аталышын көрсөтүңүз'],
  ['Окружение сохранено', 'Environment saved', 'Чөйрө сакталды'],
  ['Окружений пока нет.', 'No environments yet.', 'Азырынча чөйрөлөр жок.'],
  ['Создать окружение', 'Create Environment', 'Чөйрө түзүү'],
  [
    'Окружение — набор переменных (адрес стенда, токены) для разных сред: dev, staging, prod. В запросе используйте {example}.',
    'An environment is a set of variables (server address, tokens) for each stage: dev, staging, prod. Use {example} in a request.',
    'Чөйрө — ар кандай чөйрөлөр үчүн өзгөрмөлөрдүн жыйындысы (стенддин дареги, токендер): dev, staging, prod. Сурамда {example} колдонуңуз.',
  ],
  [
    'В «{name}» не найдено переменных: нужен файл .env (ИМЯ=значение) или окружение Postman.',
    'No variables found in “{name}”: it takes a .env file (NAME=value) or a Postman environment.',
    '«{name}» ичинде өзгөрмөлөр табылган жок: .env файлы (АТЫ=мааниси) же Postman чөйрөсү керек.',
  ],
  ['Добавлено переменных: {n}. Проверьте и нажмите «Сохранить».', 'Variables added: {n}. Check them and press “Save”.', 'Кошулган өзгөрмөлөр: {n}. Текшерип, «Сактоо» баскычын басыңыз.'],

  // The comparison.
  ['пусто', 'empty', 'бош'],
  ['Не везде заданы: {n} из {total}', 'Not set everywhere: {n} of {total}', 'Бардык жерде берилген эмес: {total} ичинен {n}'],
  ['Все переменные заданы во всех окружениях', 'Every variable is set in every environment', 'Бардык өзгөрмөлөр бардык чөйрөлөрдө берилген'],
  ['Только с пропусками', 'Gaps only', 'Боштуктары барлар гана'],
  ['Пропусков нет.', 'No gaps.', 'Боштуктар жок.'],
  ['В окружениях пока нет переменных.', 'The environments have no variables yet.', 'Чөйрөлөрдө азырынча өзгөрмөлөр жок.'],
  [
    'Серым — значения, одинаковые во всех окружениях. Сравниваются сохранённые окружения.',
    'Grey: values that are the same in every environment. Saved environments are compared.',
    'Боз түс — бардык чөйрөлөрдө бирдей маанилер. Сакталган чөйрөлөр салыштырылат.',
  ],
  // The folder settings view.
  ['Настройки папки сохранены', 'Folder settings saved', 'Папканын жөндөөлөрү сакталды'],
  [
    'Действуют для всех запросов в папке и вложенных папках: перекрывают переменные коллекции, а переменные окружения перекрывают их. Хранятся в Git — секреты держите в окружениях.',
    'They apply to every request in the folder and its sub-folders: they override the collection’s variables, and environment variables override them. They are kept in Git — keep secrets in environments.',
    'Папкадагы жана ички папкалардагы бардык сурамдар үчүн иштейт: коллекциянын өзгөрмөлөрүн алмаштырат, ал эми чөйрөнүн өзгөрмөлөрү буларды алмаштырат. Git’те сакталат — сырларды чөйрөлөрдө сактаңыз.',
  ],
  [
    'Выполняются для каждого запроса в папке: после скриптов коллекции и до скриптов запроса.',
    'They run for every request in the folder: after the collection’s scripts and before the request’s.',
    'Папкадагы ар бир сурам үчүн аткарылат: коллекциянын скрипттеринен кийин жана сурамдын скрипттеринен мурун.',
  ],

  // The collection settings dialog.
  ['Общие', 'General', 'Жалпы'],
  ['Стиль', 'Style', 'Стиль'],
  ['Сохранить изменения перед закрытием?', 'Save the changes before closing?', 'Жабуудан мурун өзгөртүүлөр сакталсынбы?'],
  ['Настройки коллекции сохранены', 'Collection settings saved', 'Коллекциянын жөндөөлөрү сакталды'],
  [
    'Ответы проверяются по этой спецификации (OpenAPI 3 или Swagger 2): путь от папки коллекции внутри репозитория или URL. В запуске коллекции и в CLI нарушения — упавший тест «Соответствует OpenAPI».',
    'Responses are checked against this description (OpenAPI 3 or Swagger 2): a path from the collection folder inside the repository, or a URL. In collection runs and in the CLI a violation is a failed test “Matches OpenAPI”.',
    'Жооптор ушул спецификация боюнча текшерилет (OpenAPI 3 же Swagger 2): репозиторийдин ичиндеги коллекциянын папкасынан жол же URL. Коллекцияны жүргүзүүдө жана CLI’де бузуулар — «OpenAPI’ге шайкеш» деген кулаган тест.',
  ],
  ['Переменные коллекции хранятся в Git и доступны всей команде. Для секретов используйте окружения.', 'Collection variables are kept in Git and shared by the whole team. Use environments for secrets.', 'Коллекциянын өзгөрмөлөрү Git’те сакталат жана бүт командага жеткиликтүү. Сырлар үчүн чөйрөлөрдү колдонуңуз.'],
  [
    'Выполняются для каждого запроса коллекции: перед отправкой — первыми, после ответа — первыми.',
    'They run for every request of the collection: first before sending, first after the response.',
    'Коллекциянын ар бир сурамы үчүн аткарылат: жөнөтүүдөн мурун — биринчи, жооптон кийин — биринчи.',
  ],
  [
    'Стиль хранится в corvane.yaml и общий для всей команды. Ему следуют приложение, ИИ-агенты через MCP и команда corvane-cli fmt.',
    'The style is kept in corvane.yaml and shared by the whole team. The app, AI agents over MCP and the corvane-cli fmt command follow it.',
    'Стиль corvane.yaml ичинде сакталат жана бүт командага жалпы. Ага колдонмо, MCP аркылуу ЖИ-агенттер жана corvane-cli fmt буйругу баш ийет.',
  ],
  ['Отступ в JSON и XML', 'JSON and XML indent', 'JSON жана XML’деги чегинүү'],
  ['Не выравнивать', 'Leave as is', 'Тегиздебөө'],
  ['2 пробела', '2 spaces', '2 боштук'],
  ['4 пробела', '4 spaces', '4 боштук'],
  ['Табуляция', 'Tabs', 'Табуляция'],
  [
    'Тела запросов и примеров выравниваются при сохранении. Порядок полей и {example} не меняются.',
    'Request and example bodies are re-indented on save. The order of fields and {example} stay as they are.',
    'Сурамдардын жана мисалдардын денелери сактоодо тегизделет. Талаалардын тартиби жана {example} өзгөрбөйт.',
  ],
  ['style::переменные', 'variables', 'өзгөрмөлөр'],
  ['Любой', 'Any', 'Каалаган'],
  ['На каком языке пишутся названия запросов и описания.', 'The language request names and descriptions are written in.', 'Сурамдардын аталыштары жана сүрөттөмөлөрү кайсы тилде жазылат.'],
  ['Названия запросов', 'Request names', 'Сурамдардын аталыштары'],
  ['Любые', 'Any', 'Каалаган'],
  ['Как в предложении: «Получить пользователя»', 'Sentence case: “Get user”', 'Сүйлөмдөгүдөй: «Колдонуучуну алуу»'],
  ['Каждое Слово С Большой', 'Every Word Capitalised', 'Ар Бир Сөз Баш Тамга Менен'],
  ['строчными: «получить пользователя»', 'lower case: “get user”', 'кичине тамгалар менен: «колдонуучуну алуу»'],
  ['Правила', 'Rules', 'Эрежелер'],
  ['Название примера начинается с кода ответа: «200 OK», «404 не найден»', 'An example’s name begins with the status code: “200 OK”, “404 not found”', 'Мисалдын аталышы жооптун коду менен башталат: «200 OK», «404 табылган жок»'],
  ['Файл называется как запрос: get-user.yaml', 'The file is named like the request: get-user.yaml', 'Файл сурам сыяктуу аталат: get-user.yaml'],
  ['Шаблон описания', 'Description template', 'Сүрөттөмөнүн шаблону'],
  ['Вставить пример шаблона', 'Insert a Sample Template', 'Шаблондун мисалын коюу'],
  [
    'Заголовки шаблона (## …) обязательны в каждом описании. Пустое описание можно начать с шаблона на вкладке «Описание».',
    'The template’s headings (## …) are required in every description. A blank description can start from the template on the “Docs” tab.',
    'Шаблондун баш саптары (## …) ар бир сүрөттөмөдө милдеттүү. Бош сүрөттөмөнү «Сүрөттөмө» өтмөгүндө шаблондон баштаса болот.',
  ],
  ['docs::Что делает запрос.', 'What the request does.', 'Суроо эмне кылат.'],
  ['docs::Параметры', 'Parameters', 'Параметрлер'],
  ['docs::Ответ', 'Response', 'Жооп'],
  ['docs::Ошибки', 'Errors', 'Каталар'],
  ['Коллекция', 'Collection', 'Коллекция'],
  ['Отформатировать все запросы', 'Format All Requests', 'Бардык сурамдарды форматтоо'],
  ['Проверить стиль', 'Check Style', 'Стилди текшерүү'],
  ['Отформатирован {n} файл|Отформатировано {n} файла|Отформатировано {n} файлов', '{n} file formatted|{n} files formatted', '{n} файл форматталды|{n} файл форматталды'],
  ['Все тела уже отформатированы', 'Every body is formatted already', 'Бардык денелер мурунтан форматталган'],
  ['Все запросы соответствуют стилю', 'Every request follows the style', 'Бардык сурамдар стилге шайкеш'],
  ['Сначала сохраните настройки: форматирование и проверка берут сохранённый стиль.', 'Save the settings first: formatting and the check use the saved style.', 'Адегенде жөндөөлөрдү сактаңыз: форматтоо жана текшерүү сакталган стилди колдонот.'],
];

export default rows;
