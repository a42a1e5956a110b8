// Where the product lives on the web: its documentation, and the command-line program's download
// for this platform (the one the desktop program is built for). Only the download is fetched; the
// user installs the file, nothing downloaded is run by the command.

export const SITE = 'https://corvane.dev';
export const DOCS = `${SITE}/docs`;

export const CLI_INSTALL = [
  `curl -fLo corvane-cli ${SITE}/download/latest/corvane-cli-linux-amd64`,
  'install -Dm755 corvane-cli ~/.local/bin/corvane-cli',
].join('\n');
