import type { Row } from '../tables';

// The GraphQL, gRPC, WebSocket and stream editors.
const rows: readonly Row[] = [
  ['Загрузить схему', 'Load Schema', 'Схеманы жүктөө'],
  ['Обновить схему', 'Refresh Schema', 'Схеманы жаңылоо'],
  ['Схема загружена — автодополнение по Ctrl+Space', 'Schema loaded — completion with Ctrl+Space', 'Схема жүктөлдү — автотолтуруу Ctrl+Space менен'],
  ['схема: {n} тип|схема: {n} типа|схема: {n} типов', 'schema: {n} type|schema: {n} types', 'схема: {n} түр|схема: {n} түр'],
  ['Операция', 'Operation', 'Операция'],

  ['Метод', 'Method', 'Ыкма'],
  ['выберите метод', 'choose a method', 'ыкманы тандаңыз'],
  ['двунаправленный', 'bidirectional', 'эки тараптуу'],
  ['поток ответов', 'server stream', 'жооптордун агымы'],
  ['поток запросов', 'client stream', 'сурамдардын агымы'],
  ['Методы', 'Methods', 'Ыкмалар'],
  ['Загрузить сервисы (reflection или .proto)', 'Load services (reflection or .proto)', 'Кызматтарды жүктөө (reflection же .proto)'],
  ['Шаблон', 'Template', 'Үлгү'],
  ['Загрузка методов…', 'Loading methods…', 'Ыкмалар жүктөлүүдө…'],
  ['Не удалось загрузить методы', 'Could not load the methods', 'Ыкмаларды жүктөө мүмкүн болгон жок'],

  [
    'Без .proto-файлов используется server reflection. Если сервер его не поддерживает — добавьте .proto из репозитория (пути хранятся относительно коллекции).',
    'Without .proto files, server reflection is used. If the server does not support it, add .proto files from the repository (paths are kept relative to the collection).',
    '.proto-файлдар жок болсо, server reflection колдонулат. Сервер аны колдобосо — репозиторийден .proto кошуңуз (жолдор коллекцияга салыштырмалуу сакталат).',
  ],
  ['Proto-файлы', 'Proto files', 'Proto-файлдар'],
  ['Добавить .proto', 'Add .proto', '.proto кошуу'],
  ['Убрать файл', 'Remove file', 'Файлды алып салуу'],
  ['Папки для import', 'Import folders', 'Import үчүн папкалар'],
  ['protos (папка внутри коллекции)', 'protos (a folder inside the collection)', 'protos (коллекциянын ичиндеги папка)'],
  ['Файл {file} вне папки коллекции — положите .proto в репозиторий', 'The file {file} is outside the collection folder — put the .proto into the repository', '{file} файлы коллекциянын папкасынан тышкары — .proto’ну репозиторийге салыңыз'],

  ['Сообщение {n}', 'Message {n}', '{n}-билдирүү'],
  ['Сохранить в запрос', 'Save to Request', 'Сурамга сактоо'],
  ['Сначала подключитесь ({keys})', 'Connect first ({keys})', 'Адегенде туташыңыз ({keys})'],
  ['Сохранённые', 'Saved', 'Сакталгандар'],
  ['Сохраняйте частые сообщения — они попадут в Git вместе с запросом.', 'Save frequent messages — they go into Git with the request.', 'Көп колдонулган билдирүүлөрдү сактаңыз — алар сурам менен бирге Git’ке түшөт.'],
  ['В редактор', 'To Editor', 'Редакторго'],

  ['подключено', 'connected', 'туташкан'],
  ['подключение…', 'connecting…', 'туташууда…'],
  ['отключено', 'disconnected', 'ажыратылган'],
  ['нет соединения', 'no connection', 'байланыш жок'],
  ['{n} событие|{n} события|{n} событий', '{n} event|{n} events', '{n} окуя|{n} окуя'],
  ['Отправить сообщение', 'Send Message', 'Билдирүү жөнөтүү'],
  ['Отправить сообщение из вкладки «Сообщение»', 'Send the message from the “Message” tab', '«Билдирүү» өтмөгүндөгү билдирүүнү жөнөтүү'],
  ['Завершить отправку', 'End Sending', 'Жөнөтүүнү аяктоо'],
  ['Фильтр', 'Filter', 'Чыпка'],
  ['К последним событиям', 'To Latest Events', 'Акыркы окуяларга'],
  ['Сохранить сессию как пример', 'Save Session as Example', 'Сессияны мисал катары сактоо'],
  ['Скачать лог (JSON)', 'Download Log (JSON)', 'Логду жүктөп алуу (JSON)'],
  ['Очистить лог', 'Clear Log', 'Логду тазалоо'],
  ['двоичные данные, base64', 'binary data, base64', 'экилик маалымат, base64'],
  ['закрыто', 'closed', 'жабылды'],
  [
    'Нажмите «Подключить», чтобы открыть стриминговый вызов. Для client/bidi stream сообщения отправляются кнопкой в этой панели.',
    'Press “Connect” to open the streaming call. For client or bidi streams, messages are sent with the button in this panel.',
    'Агымдык чакырууну ачуу үчүн «Туташуу» баскычын басыңыз. Client/bidi stream үчүн билдирүүлөр ушул панелдеги баскыч менен жөнөтүлөт.',
  ],
  ['Нажмите «Подключить». Входящие и исходящие сообщения появятся здесь.', 'Press “Connect”. Incoming and outgoing messages will appear here.', '«Туташуу» баскычын басыңыз. Келген жана кеткен билдирүүлөр бул жерде көрүнөт.'],
  ['В логе нет сообщений для примера', 'The log has no messages for an example', 'Логдо мисал үчүн билдирүүлөр жок'],
  ['Сессия {time}', 'Session {time}', 'Сессия {time}'],
  ['Сессия сохранена как пример', 'Session saved as an example', 'Сессия мисал катары сакталды'],
  ['Лог сохранён: {path}', 'Log saved: {path}', 'Лог сакталды: {path}'],
];

export default rows;
