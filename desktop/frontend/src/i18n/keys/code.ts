import type { Row } from '../tables';

// Variable hints and the code editor.
const rows: readonly Row[] = [
  ['Unix-время, с', 'Unix time, s', 'Unix-убакыт, с'],
  ['имя', 'first name', 'аты'],
  ['фамилия', 'last name', 'фамилиясы'],
  ['имя и фамилия', 'full name', 'аты-жөнү'],
  ['символ', 'character', 'белги'],
  ['телефон', 'phone', 'телефон'],
  ['динамическая', 'dynamic', 'динамикалык'],
  ['окружение', 'environment', 'чөйрө'],
  ['коллекция', 'collection', 'коллекция'],
  ['из скрипта', 'from a script', 'скрипттен'],
  ['(пустое значение)', '(empty value)', '(бош маани)'],
  [
    'Не определена в окружении «{name}», папках и коллекции',
    'Not defined in the environment “{name}”, the folders or the collection',
    '«{name}» чөйрөсүндө, папкаларда жана коллекцияда аныкталган эмес',
  ],
  [
    'Не определена: окружение не выбрано, в папках и коллекции её нет',
    'Not defined: no environment is selected, and the folders and the collection do not have it',
    'Аныкталган эмес: чөйрө тандалган жок, папкаларда жана коллекцияда да жок',
  ],
  ['↑↓ — выбор, Enter — вставить, Esc — закрыть', '↑↓ — choose, Enter — insert, Esc — close', '↑↓ — тандоо, Enter — коюу, Esc — жабуу'],
  ['Не определены:', 'Not defined:', 'Аныкталган эмес:'],
  [
    'Эти переменные не заданы в окружении, папках и коллекции — в запрос уйдёт текст {{имя}} как есть. Если их задаёт скрипт папки или коллекции, предупреждение можно игнорировать.',
    'These variables are not set in the environment, the folders or the collection: the request will carry their {{…}} placeholders as they are. If a folder or collection script sets them, you can ignore this warning.',
    'Бул өзгөрмөлөр чөйрөдө, папкаларда жана коллекцияда берилген эмес — сурамга {{аты}} тексти ошол бойдон кетет. Аларды папканын же коллекциянын скрипти берсе, эскертүүнү эске албасаңыз болот.',
  ],
];

export default rows;
