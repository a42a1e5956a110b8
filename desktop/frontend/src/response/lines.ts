// The large text view's model: a text kept as the pieces it arrived in, the lines found in them,
// those lines wrapped at a column count, and finding a word. Numbers live in typed arrays, so a
// text of millions of lines is a handful of objects for the garbage collector.

const BLOCK = 65536;

/** A growing list of whole numbers in blocks of typed arrays: nothing is copied as it grows. */
class Numbers {
  private blocks: Uint32Array[] = [];
  length = 0;
  push(n: number) {
    const at = this.length % BLOCK;
    if (at === 0) this.blocks.push(new Uint32Array(BLOCK));
    this.blocks[this.blocks.length - 1][at] = n;
    this.length++;
  }
  get(i: number): number {
    return this.blocks[Math.floor(i / BLOCK)][i % BLOCK];
  }
}

export interface Position {
  line: number;
  /** Offset within the line. */
  at: number;
}

export class LineIndex {
  readonly pieces: string[] = [];
  private piece = new Numbers();
  private start = new Numbers();
  private end = new Numbers();
  /** The first line of each piece. */
  private pieceLine = new Numbers();
  /** The wrapping: the first visual row of each line, and the column count it was made for. */
  private rowStart = new Numbers();
  private rows = 0;
  private cols = 0;

  get lines(): number {
    return this.piece.length;
  }

  get totalRows(): number {
    return this.rows;
  }

  /** Adds a piece; pieces end at line breaks, except for the text's end. */
  append(text: string): void {
    if (text === '') return;
    const p = this.pieces.length;
    this.pieces.push(text);
    this.pieceLine.push(this.lines);
    let at = 0;
    for (;;) {
      const nl = text.indexOf('\n', at);
      if (nl < 0) {
        if (at < text.length) this.addLine(p, at, text.length);
        return;
      }
      this.addLine(p, at, nl > at && text[nl - 1] === '\r' ? nl - 1 : nl);
      at = nl + 1;
    }
  }

  private addLine(piece: number, start: number, end: number) {
    this.piece.push(piece);
    this.start.push(start);
    this.end.push(end);
    if (this.cols > 0) {
      this.rowStart.push(this.rows);
      this.rows += rowsOf(end - start, this.cols);
    }
  }

  lineLength(line: number): number {
    return this.end.get(line) - this.start.get(line);
  }

  /** Characters `from` to `to` of a line. */
  text(line: number, from = 0, to = Infinity): string {
    const p = this.pieces[this.piece.get(line)];
    const start = this.start.get(line);
    const end = this.end.get(line);
    return p.slice(Math.min(end, start + from), Math.min(end, start + to));
  }

  /** Wraps every line at `cols` characters (at least one). */
  wrap(cols: number): void {
    const c = Math.max(1, Math.floor(cols));
    if (c === this.cols) return;
    this.cols = c;
    this.rowStart = new Numbers();
    this.rows = 0;
    for (let i = 0; i < this.lines; i++) {
      this.rowStart.push(this.rows);
      this.rows += rowsOf(this.lineLength(i), c);
    }
  }

  get columns(): number {
    return this.cols;
  }

  /** The line of a visual row and which of its rows it is. */
  rowAt(row: number): { line: number; segment: number } {
    const starts = this.rowStart;
    let lo = 0;
    let hi = this.lines - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (starts.get(mid) <= row) lo = mid;
      else hi = mid - 1;
    }
    return { line: lo, segment: row - starts.get(lo) };
  }

  /** The first visual row of a position. */
  rowOf(pos: Position): number {
    return this.rowStart.get(pos.line) + Math.floor(pos.at / this.cols);
  }

  /** Where a position lies in its piece. */
  offsetOf(pos: Position): { piece: number; at: number } {
    if (this.lines === 0) return { piece: 0, at: 0 };
    const line = Math.min(pos.line, this.lines - 1);
    return { piece: this.piece.get(line), at: this.start.get(line) + Math.min(pos.at, this.lineLength(line)) };
  }

  /** The line and column of an offset in a piece. */
  positionOf(piece: number, at: number): Position {
    let lo = this.pieceLine.get(piece);
    let hi = piece + 1 < this.pieces.length ? this.pieceLine.get(piece + 1) - 1 : this.lines - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.start.get(mid) <= at) lo = mid;
      else hi = mid - 1;
    }
    return { line: lo, at: at - this.start.get(lo) };
  }

  /** The whole text. */
  all(): string {
    return this.pieces.join('');
  }
}

const rowsOf = (length: number, cols: number) => Math.max(1, Math.ceil(length / cols));

export type FindStep = { kind: 'found'; pos: Position } | { kind: 'none' } | { kind: 'more'; scanned: number };

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/**
 * Looks for `word` (ignoring case) from a position forward, or backward before it, wrapping
 * around. It looks through pieces `scanned` to `scanned + budget` away from the start and says
 * where to go on when the budget runs out, so that a long search is spread over frames.
 */
export function findStep(index: LineIndex, word: string, from: Position, back: boolean, scanned: number, budget: number): FindStep {
  const n = index.pieces.length;
  if (word === '' || n === 0) return { kind: 'none' };
  const pattern = new RegExp(escapeRegExp(word), 'gi');
  const start = index.offsetOf(from);
  const stop = Math.min(n, scanned + budget);
  for (let k = scanned; k <= stop; k++) {
    if (k === stop && stop < n) return { kind: 'more', scanned: stop };
    const piece = back ? (((start.piece - k) % n) + n) % n : (start.piece + k) % n;
    const text = index.pieces[piece];
    // The starting piece is looked at twice: after the start first, before it last.
    const lo = k === 0 && !back ? start.at : 0;
    const hi = k === 0 && back ? start.at : k === n && !back ? start.at : text.length;
    const min = k === n && back ? start.at : 0;
    let found = -1;
    pattern.lastIndex = lo;
    for (let m = pattern.exec(text); m && m.index < hi; m = pattern.exec(text)) {
      if (m.index >= min) {
        found = m.index;
        if (!back) break;
      }
      if (m[0].length === 0) pattern.lastIndex++;
    }
    if (found >= 0) return { kind: 'found', pos: index.positionOf(piece, found) };
  }
  return { kind: 'none' };
}

export type TokenKind = 'property' | 'string' | 'number' | 'atom' | 'punctuation' | 'plain';

const jsonToken = /("(?:\\.|[^"\\])*"?)(\s*:)?|(-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)|(true|false|null)\b|([{}[\],:])|(\s+|[^"\s{}[\],:\d-]+|.)/g;

/** The tokens of a piece of JSON text, for colouring. */
export function jsonTokens(text: string): { text: string; kind: TokenKind }[] {
  const out: { text: string; kind: TokenKind }[] = [];
  for (const m of text.matchAll(jsonToken)) {
    if (m[1] !== undefined) {
      out.push({ text: m[1], kind: m[2] !== undefined ? 'property' : 'string' });
      if (m[2] !== undefined) out.push({ text: m[2], kind: 'punctuation' });
    } else if (m[3] !== undefined) out.push({ text: m[3], kind: 'number' });
    else if (m[4] !== undefined) out.push({ text: m[4], kind: 'atom' });
    else if (m[5] !== undefined) out.push({ text: m[5], kind: 'punctuation' });
    else out.push({ text: m[0], kind: 'plain' });
  }
  return out;
}
