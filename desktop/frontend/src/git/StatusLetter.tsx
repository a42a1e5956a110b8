import { t } from '../i18n';
import { statusMark } from './rules';

/** The one-letter status of a changed file, coloured, with its meaning as tooltip. */
export function StatusLetter({ status }: { status: string }) {
  const mark = statusMark(status);
  return (
    <span className={`git-letter${mark.tone ? ` tone-${mark.tone}` : ''}`} title={mark.title ? t(mark.title) : undefined}>
      {mark.letter}
    </span>
  );
}
