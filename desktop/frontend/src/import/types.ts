// What the application object answers for an import: the preview of a read source and the report
// of writing it into the open collection.

export interface ImportPreview {
  format: string;
  name: string;
  requests: number;
  folders: number;
  environments: string[] | null;
  warnings: string[] | null;
}

export interface ImportReport {
  folder?: string;
  requests: number;
  folders?: number;
  environments: number;
  mergedEnvironments: string[] | null;
  variables: number;
  skipped: string[] | null;
}
