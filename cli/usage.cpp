#include "cli/cli.h"

namespace corvane::cli {

// The usage text is one catalogue key; its English and Kyrgyz rows keep these lines.
extern const std::string_view kUsageKey = R"(Corvane CLI — запуск коллекций в CI

Использование:
  corvane-cli run <папка-коллекции> [флаги]
  corvane-cli version

флаги run:
  -e, --env ИМЯ           окружение: имя, имя файла или имя файла без .yaml
      --folder ПУТЬ       запустить только эту папку (путь в коллекции, например auth)
      --scenario ИМЯ      запустить сценарий (имя, путь или имя файла без .scenario.yaml)
  -n, --iterations N      число итераций; 0 и меньше — по строкам data-файла или 1
  -d, --data ФАЙЛ         data-файл .csv или .json (его строки — данные итераций)
      --var КЛЮЧ=ЗНАЧЕНИЕ  задать переменную (можно повторять)
      --delay МС          пауза между запросами, в миллисекундах
      --bail              остановиться на первом неудачном запросе
      --timeout СЕК       тайм-аут запроса в секундах (30; 0 — по умолчанию движка)
      --insecure          не проверять сертификаты TLS
      --no-redirects      не следовать перенаправлениям
      --proxy URL         прокси (http, https или socks5, можно с user:pass@); пусто — системные переменные
      --no-proxy-for СПИСОК  хосты без прокси через запятую: имена, *.маски, диапазоны адресов
      --cacert ФАЙЛ       доверенный сертификат CA (можно повторять)
      --cert ФАЙЛ --key ФАЙЛ  клиентский сертификат (mutual TLS) для всех хостов
      --pfx ФАЙЛ [--pfx-pass П]  клиентский сертификат PKCS#12 для всех хостов и его пароль
      --no-cookies        не хранить и не отправлять cookies
      --allow-files-outside  разрешить файлы тела вне папки коллекции
      --no-contract       не проверять ответы по описанию OpenAPI коллекции
      --junit ФАЙЛ        записать отчёт JUnit XML
      --json ФАЙЛ         записать отчёт JSON
  -v, --verbose           печатать строки консоли скриптов
      --no-color          без цвета

Секретные переменные окружений (отмеченные secret) берут значения из переменных среды
CORVANE_VAR_<ИМЯ> (например, token — CORVANE_VAR_TOKEN) или из --var.

Коды выхода: 0 — всё прошло, 1 — упавшие тесты или ошибки, 2 — ошибка запуска.
)";

}  // namespace corvane::cli
