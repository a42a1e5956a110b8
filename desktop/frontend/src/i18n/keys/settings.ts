import type { Row } from '../tables';

// The variables table, the environments dialog, the folder and collection settings, and the
// program settings.
const rows: readonly Row[] = [
  // The variables table.
  ['Переменная', 'Variable', 'Өзгөрмө'],
  ['Значение', 'Value', 'Мааниси'],
  ['Секрет', 'Secret', 'Сыр'],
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
  ['Сбросить', 'Reset', 'Баштапкы абалга келтирүү'],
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
  ['нет', 'missing', 'жок'],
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
];

export default rows;
