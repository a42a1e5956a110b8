// The read-only view of a body past about 1 MB. A code editor keeps every line as an object of
// its own, which for millions of lines holds the page up in garbage collection; this view keeps
// the text in the pieces it came in, draws only the rows on screen (wrapped at the view's width),
// colours JSON, and has its own search on Ctrl+F.

import clsx from 'clsx';
import { ArrowDown, ArrowUp, X } from 'lucide-react';
import { useEffect, useLayoutEffect, useReducer, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { Field, IconButton } from '../frame/controls';
import { t } from '../i18n';
import { findStep, jsonTokens, LineIndex, type Position } from './lines';
import type { TextFeed } from './TextView';

const ROW = 19;
/** Taller than this the scrolled area is scaled: browsers cap an element's height. */
const MAX_SPACE = 8_000_000;
/** Pieces searched per frame. */
const SEARCH_BUDGET = 6;

function Tokens({ text, json }: { text: string; json: boolean }): ReactNode {
  if (!json) return text;
  return jsonTokens(text).map((token, i) =>
    token.kind === 'plain' ? token.text : (
      <span key={i} className={`tok-${token.kind}`}>
        {token.text}
      </span>
    ),
  );
}

/** A segment of a line, with the search match in it marked. */
function Segment({ text, json, mark }: { text: string; json: boolean; mark?: [number, number] }) {
  if (!mark) return <Tokens text={text} json={json} />;
  const [from, to] = mark;
  return (
    <>
      <Tokens text={text.slice(0, from)} json={json} />
      <mark className="large-match">{text.slice(from, to)}</mark>
      <Tokens text={text.slice(to)} json={json} />
    </>
  );
}

export interface LargeTextViewProps {
  feed: TextFeed;
  json: boolean;
  label?: string;
}

export function LargeTextView({ feed, json, label }: LargeTextViewProps) {
  const box = useRef<HTMLDivElement>(null);
  const probe = useRef<HTMLSpanElement>(null);
  const index = useRef(new LineIndex());
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const [done, setDone] = useState(false);
  const [size, setSize] = useState({ width: 0, height: 0, char: 7.5 });
  const [top, setTop] = useState(0);
  const [search, setSearch] = useState<{ open: boolean; word: string; at: Position | null; missing: boolean }>({ open: false, word: '', at: null, missing: false });
  const searching = useRef(0);
  const field = useRef<HTMLInputElement>(null);

  // Pieces are indexed as they come, a frame's worth at a time.
  useEffect(() => {
    const lines = new LineIndex();
    index.current = lines;
    const queue: string[] = [];
    let frame = 0;
    let ended = false;
    setDone(false);
    const take = () => {
      frame = 0;
      const started = performance.now();
      while (queue.length > 0 && performance.now() - started < 8) lines.append(queue.shift()!);
      redraw();
      if (queue.length > 0) frame = requestAnimationFrame(take);
      else if (ended) setDone(true);
    };
    const stop = feed(
      (text) => {
        queue.push(text);
        if (!frame) frame = requestAnimationFrame(take);
      },
      () => {
        ended = true;
        if (!frame) frame = requestAnimationFrame(take);
      },
    );
    return () => {
      stop();
      cancelAnimationFrame(frame);
    };
  }, [feed]);

  useLayoutEffect(() => {
    const el = box.current!;
    const measure = () => setSize({ width: el.clientWidth, height: el.clientHeight, char: probe.current?.getBoundingClientRect().width || 7.5 });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const lines = index.current;
  const gutter = String(Math.max(lines.lines, 1)).length;
  const gutterWidth = gutter * size.char + 20;
  lines.wrap(Math.max(20, Math.floor((size.width - gutterWidth - 16) / size.char)));
  const total = lines.totalRows;
  const space = Math.min(total * ROW, MAX_SPACE);
  const visible = Math.ceil(size.height / ROW) + 1;
  // The first row shown: scroll position over the scrolled area, scaled when the area is capped.
  const scrollable = Math.max(1, space - size.height);
  const first = space < MAX_SPACE ? top / ROW : (Math.min(top, scrollable) / scrollable) * Math.max(0, total - visible + 1);
  const firstRow = Math.floor(first);
  const offset = (first - firstRow) * ROW;

  const goTo = (pos: Position) => {
    const el = box.current;
    if (!el) return;
    const row = lines.rowOf(pos);
    const wanted = Math.max(0, row - Math.floor(visible / 3));
    el.scrollTop = space < MAX_SPACE ? wanted * ROW : (wanted / Math.max(1, total - visible + 1)) * scrollable;
  };

  const find = (word: string, back: boolean, from: Position) => {
    const run = ++searching.current;
    let scanned = 0;
    const step = () => {
      if (run !== searching.current) return;
      const result = findStep(lines, word, from, back, scanned, SEARCH_BUDGET);
      if (result.kind === 'more') {
        scanned = result.scanned;
        requestAnimationFrame(step);
        return;
      }
      const at = result.kind === 'found' ? result.pos : null;
      setSearch((s) => ({ ...s, at, missing: at === null && word !== '' }));
      if (at) goTo(at);
    };
    step();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if ((e.ctrlKey || e.metaKey) && e.code === 'KeyF') {
      e.preventDefault();
      setSearch((s) => ({ ...s, open: true }));
      requestAnimationFrame(() => field.current?.select());
    }
  };

  const onSearchKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      const at = search.at;
      const back = e.shiftKey;
      find(search.word, back, at ? { line: at.line, at: back ? at.at : at.at + 1 } : { line: 0, at: 0 });
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      searching.current++;
      setSearch((s) => ({ ...s, open: false }));
      box.current?.focus();
    }
  };

  const rows: ReactNode[] = [];
  const cols = lines.columns;
  for (let r = firstRow; r < Math.min(total, firstRow + visible + 1); r++) {
    const { line, segment } = lines.rowAt(r);
    const from = segment * cols;
    const text = lines.text(line, from, from + cols);
    const hit = search.at;
    const wordLength = search.word.length;
    const mark: [number, number] | undefined =
      hit && hit.line === line && hit.at < from + cols && hit.at + wordLength > from ? [Math.max(0, hit.at - from), Math.min(cols, hit.at + wordLength - from)] : undefined;
    rows.push(
      <div key={r} className="large-row" style={{ top: (r - firstRow) * ROW - offset, height: ROW }}>
        <span className="large-gutter" style={{ width: gutterWidth }}>
          {segment === 0 ? line + 1 : ''}
        </span>
        <span className="large-text">
          <Segment text={text} json={json} mark={mark} />
        </span>
      </div>,
    );
  }

  return (
    <div className="large-text-view code-editor" data-state={done ? 'done' : 'loading'}>
      {search.open && (
        <div className="large-search">
          <Field
            ref={field}
            height={26}
            className={clsx(search.missing && 'missing')}
            placeholder={t('поиск')}
            aria-label={t('поиск')}
            value={search.word}
            onChange={(e) => {
              const word = e.target.value;
              setSearch((s) => ({ ...s, word, at: null, missing: false }));
              find(word, false, search.at ?? { line: lines.rowAt(firstRow).line, at: 0 });
            }}
            onKeyDown={onSearchKey}
          />
          <IconButton title={t('Найти назад')} height={24} onClick={() => search.at && find(search.word, true, search.at)}>
            <ArrowUp size={13} />
          </IconButton>
          <IconButton title={t('Найти далее')} height={24} onClick={() => find(search.word, false, search.at ? { line: search.at.line, at: search.at.at + 1 } : { line: 0, at: 0 })}>
            <ArrowDown size={13} />
          </IconButton>
          <IconButton
            title={t('Закрыть')}
            height={24}
            onClick={() => {
              searching.current++;
              setSearch((s) => ({ ...s, open: false }));
            }}
          >
            <X size={13} />
          </IconButton>
        </div>
      )}
      <div
        ref={box}
        className="large-scroll"
        tabIndex={0}
        role="textbox"
        aria-readonly
        aria-multiline
        aria-label={label}
        onKeyDown={onKeyDown}
        onScroll={(e) => setTop(e.currentTarget.scrollTop)}
      >
        <div className="large-rows" style={{ height: size.height }}>
          {rows}
        </div>
        <div style={{ height: Math.max(0, space - size.height) }} />
        <span ref={probe} className="large-probe" aria-hidden>
          0
        </span>
      </div>
    </div>
  );
}
