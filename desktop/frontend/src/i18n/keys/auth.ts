import type { Row } from '../tables';

// The authorization editors and the secret field.
const rows: readonly Row[] = [
  ['Показать', 'Show', 'Көрсөтүү'],
  ['Скрыть', 'Hide', 'Жашыруу'],
];

export default rows;
