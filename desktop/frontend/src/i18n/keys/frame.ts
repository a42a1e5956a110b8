import type { Row } from '../tables';

// The window frame: shortcuts, file drops, status bar, welcome screen, empty state, update banner.
const rows: readonly Row[] = [
  ['Запросы', 'Requests', 'Сурамдар'],
  ['Не удалось скопировать в буфер обмена', 'Could not copy to the clipboard', 'Алмашуу буферине көчүрүү мүмкүн болгон жок'],
  ['Вкладки', 'Tabs', 'Өтмөктөр'],
  ['Приложение', 'Application', 'Колдонмо'],
  ['Редактор кода', 'Code Editor', 'Код редактору'],
  ['Отправить / подключиться', 'Send / connect', 'Жөнөтүү / туташуу'],
  ['Перейти к адресу', 'Focus URL', 'Дарекке өтүү'],
  ['Закрыть вкладку', 'Close tab', 'Өтмөктү жабуу'],
  ['Закрыть все вкладки', 'Close all tabs', 'Бардык өтмөктөрдү жабуу'],
  ['Следующая / предыдущая', 'Next / previous', 'Кийинки / мурунку'],
  ['Вкладка 1–8, последняя', 'Tab 1–8, last', '1–8-өтмөк, акыркысы'],
  ['Найти запрос', 'Find request', 'Сурамды табуу'],
  ['Консоль', 'Console', 'Консоль'],
  ['Сочетания клавиш', 'Keyboard Shortcuts', 'Баскыч айкалыштары'],
  ['Коммит (перейти к сообщению)', 'Commit (go to message)', 'Коммит (билдирүүгө өтүү)'],
  ['Отправить (push)', 'Push', 'Серверге жөнөтүү (push)'],
  ['Получить (pull)', 'Pull', 'Серверден алуу (pull)'],
  ['Закоммитить из поля сообщения', 'Commit from the message box', 'Билдирүү талаасынан коммит кылуу'],
  ['Закоммитить и отправить', 'Commit and push', 'Коммит кылып, серверге жөнөтүү'],
  ['Поиск', 'Search', 'Издөө'],
  ['Отменить / повторить', 'Undo / redo', 'Артка кайтаруу / кайталоо'],
  ['Закомментировать строку', 'Toggle line comment', 'Сапты комментарийге айлантуу'],

  ['Откройте запрос слева или создайте новый', 'Open a request on the left or create a new one', 'Сол жактан сурамды ачыңыз же жаңысын түзүңүз'],
  ['Отправить', 'Send', 'Жөнөтүү'],
  ['Все сочетания клавиш', 'All keyboard shortcuts', 'Бардык баскыч айкалыштары'],

  ['Не удалось получить путь к файлу — выберите его кнопкой.', 'Could not get the file path — pick the file with the button.', 'Файлдын жолун алуу мүмкүн болгон жок — аны баскыч менен тандаңыз.'],
  [
    'Не удалось прочитать «{name}». Папку откройте через «Импорт» или «Открыть коллекцию».',
    'Could not read “{name}”. Open a folder with “Import” or “Open Collection”.',
    '«{name}» окулган жок. Папканы «Импорт» же «Коллекцияны ачуу» аркылуу ачыңыз.',
  ],

  ['(без ветки)', '(no branch)', '(бутак жок)'],
  ['слияние', 'merging', 'бириктирүү'],
  ['Коммитов не отправлено', 'Unpushed commits', 'Жөнөтүлбөгөн коммиттер'],
  ['Новых коммитов на сервере', 'New commits on the server', 'Сервердеги жаңы коммиттер'],
  ['Изменённых файлов', 'Changed files', 'Өзгөргөн файлдар'],
  ['Открыть панель Git', 'Open the Git panel', 'Git панелин ачуу'],
  ['Прогон', 'Run', 'Жүргүзүү'],
  ['Мок', 'Mock', 'Мок'],
  ['Консоль: сетевые обмены', 'Console: network exchanges', 'Консоль: тармактагы алмашуулар'],
  ['ИИ-агенты', 'AI agents', 'ЖИ-агенттер'],

  ['API-клиент с коллекциями в Git', 'API client with collections in Git', 'Коллекциялары Git’те сакталган API-кардар'],
  ['Клонировать', 'Clone', 'Клондоо'],
  ['Репозиторий команды с готовой коллекцией', "A team's repository with a ready collection", 'Даяр коллекциясы бар команданын репозиторийи'],
  ['Попробовать демо', 'Try the demo', 'Демону сынап көрүү'],
  ['Готовая коллекция: запросы, тесты, окружения', 'A ready collection: requests, tests, environments', 'Даяр коллекция: сурамдар, тесттер, чөйрөлөр'],
  ['Открыть коллекцию', 'Open Collection', 'Коллекцияны ачуу'],
  ['Новая коллекция', 'New Collection', 'Жаңы коллекция'],
  [
    'Будет создана в папке {dir}. Папку для новых коллекций можно сменить в настройках.',
    'It will be created in the folder {dir}. The folder for new collections can be changed in the settings.',
    '{dir} папкасында түзүлөт. Жаңы коллекциялар үчүн папканы жөндөөлөрдөн өзгөртсөңүз болот.',
  ],
  [
    'Перетащите сюда файл Postman, OpenAPI, Insomnia, HAR или папку коллекции',
    'Drop a Postman, OpenAPI, Insomnia or HAR file or a collection folder here',
    'Postman, OpenAPI, Insomnia, HAR файлын же коллекциянын папкасын бул жерге сүйрөп таштаңыз',
  ],
  ['Недавние', 'Recent', 'Акыркылар'],
  [
    'Коллекция — это папка в Git-репозитории: один YAML-файл на запрос. Откройте папку склонированного репозитория, создайте новую коллекцию или импортируйте из Postman, Insomnia, Bruno, OpenAPI, HAR или cURL.',
    'A collection is a folder in a Git repository: one YAML file per request. Open the folder of a cloned repository, create a new collection or import from Postman, Insomnia, Bruno, OpenAPI, HAR or cURL.',
    'Коллекция — бул Git-репозиторийдеги папка: ар бир сурамга бир YAML-файл. Клондолгон репозиторийдин папкасын ачыңыз, жаңы коллекция түзүңүз же Postman, Insomnia, Bruno, OpenAPI, HAR же cURL’дан импорттоңуз.',
  ],

  ['Язык', 'Language', 'Тил'],
  ['Как в системе', 'System default', 'Системадагыдай'],
  ['Интерфейс переключается сразу.', 'The interface switches at once.', 'Интерфейс дароо которулат.'],

  ['Доступна версия {version}', 'Version {version} is available', '{version} версиясы чыкты'],
  ['Позже', 'Later', 'Кийинчерээк'],
  ['Сейчас установлена {version}', 'Currently installed: {version}', 'Азыр орнотулганы: {version}'],
  ['Открыть страницу загрузки', 'Open download page', 'Жүктөө барагын ачуу'],
];

export default rows;
