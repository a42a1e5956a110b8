// Merges the area modules of keys/: each holds the rows of its own area, so areas added at the
// same time never touch the same file.

/** One key: the Russian text (the key itself), its English row and its Kyrgyz row. */
export type Row = readonly [ru: string, en: string, ky: string];

export interface Tables {
  en: Record<string, string>;
  ky: Record<string, string>;
}

const modules = import.meta.glob<{ default: readonly Row[] }>('./keys/*.ts', { eager: true });

/** Every area's rows, by module path (for the catalogue check). */
export const areas: Record<string, readonly Row[]> = Object.fromEntries(
  Object.entries(modules).map(([path, mod]) => [path, mod.default]),
);

export const tables: Tables = { en: {}, ky: {} };
for (const rows of Object.values(areas)) {
  for (const [ru, en, ky] of rows) {
    tables.en[ru] = en;
    tables.ky[ru] = ky;
  }
}
