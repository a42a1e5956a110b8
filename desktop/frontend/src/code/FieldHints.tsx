// Variable hints in plain fields of marked areas ([data-vars]): the tooltip of the placeholder
// under the pointer and the completion list after "{{". Both are mounted once by the window frame
// and listen on the whole document.

import { useEffect, useRef, useState } from 'react';
import { t } from '../i18n';
import { tipOf, VariableHints } from './hints';
import { charIndexAt, listPosition, tipPosition } from './fieldGeometry';
import { completeAt, completionRange, placeholderAt, type KnownVariable, type TipContent } from './variables';

const singleLine = new Set(['text', 'search', 'url', 'email', 'tel', '']);

function marked(el: Element): boolean {
  return el.closest('[data-vars]') !== null;
}

/** A single-line field that is not a password field. */
function isPlainInput(el: EventTarget | null): el is HTMLInputElement {
  return el instanceof HTMLInputElement && singleLine.has(el.type) && el.getAttribute('type') !== 'password';
}

function isTextField(el: EventTarget | null): el is HTMLInputElement | HTMLTextAreaElement {
  return (el instanceof HTMLInputElement && (singleLine.has(el.type) || el.type === 'password')) || el instanceof HTMLTextAreaElement;
}

let canvas: CanvasRenderingContext2D | null = null;
function measurer(el: HTMLElement): (text: string) => number {
  canvas ??= document.createElement('canvas').getContext('2d');
  const style = getComputedStyle(el);
  const ctx = canvas!;
  ctx.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
  return (text) => ctx.measureText(text).width;
}

function textStart(el: HTMLElement): number {
  const style = getComputedStyle(el);
  return el.getBoundingClientRect().left + parseFloat(style.paddingLeft) + parseFloat(style.borderLeftWidth);
}

/** The page x of the character at `index` of a field (a mirror element for text areas). */
function xOfIndex(el: HTMLInputElement | HTMLTextAreaElement, index: number): number {
  if (el instanceof HTMLInputElement) {
    const width = measurer(el);
    const text = el.type === 'password' ? '•'.repeat(index) : el.value.slice(0, index);
    return textStart(el) + width(text) - el.scrollLeft;
  }
  const style = getComputedStyle(el);
  const mirror = document.createElement('div');
  for (const prop of ['fontFamily', 'fontSize', 'fontWeight', 'letterSpacing', 'lineHeight', 'paddingLeft', 'paddingRight', 'borderLeftWidth', 'borderRightWidth', 'boxSizing', 'tabSize'] as const) {
    mirror.style[prop] = style[prop];
  }
  Object.assign(mirror.style, { position: 'fixed', visibility: 'hidden', whiteSpace: 'pre-wrap', overflowWrap: 'break-word', width: `${el.clientWidth}px`, top: '0', left: '0' });
  mirror.textContent = el.value.slice(0, index);
  const mark = document.createElement('span');
  mark.textContent = '\u200b';
  mirror.appendChild(mark);
  document.body.appendChild(mirror);
  const x = mark.getBoundingClientRect().left - mirror.getBoundingClientRect().left;
  mirror.remove();
  return el.getBoundingClientRect().left + x - el.scrollLeft;
}

// ---- Tooltip -------------------------------------------------------------------------------

interface TipState {
  content: TipContent;
  left: number;
  top: number;
}

export const TIP_DELAY_MS = 300;

export function VariableFieldTooltip() {
  const [tip, setTip] = useState<TipState | null>(null);
  useEffect(() => {
    let pending: { key: string; timer: ReturnType<typeof setTimeout> } | null = null;
    let shown: string | null = null;
    const hide = () => {
      if (pending) clearTimeout(pending.timer);
      pending = null;
      shown = null;
      setTip(null);
    };
    const onMove = (e: PointerEvent | MouseEvent) => {
      const el = e.target;
      if (!isPlainInput(el) || !el.value.includes('{{') || !marked(el)) {
        if (pending || shown) hide();
        return;
      }
      const width = measurer(el);
      const x = e.clientX - textStart(el) + el.scrollLeft;
      const index = charIndexAt(el.value.length, x, (n) => width(el.value.slice(0, n)));
      const p = index < 0 ? undefined : placeholderAt(el.value, index);
      if (!p) {
        if (pending || shown) hide();
        return;
      }
      const key = `${p.name}@${p.from}`;
      if (key === shown || key === pending?.key) return;
      hide();
      const clientX = e.clientX;
      pending = {
        key,
        timer: setTimeout(() => {
          pending = null;
          shown = key;
          const rect = el.getBoundingClientRect();
          setTip({ content: tipOf(p.name), ...tipPosition(clientX, rect.bottom, window.innerWidth) });
        }, TIP_DELAY_MS),
      };
    };
    document.addEventListener('mousemove', onMove, true);
    document.addEventListener('mousedown', hide, true);
    document.addEventListener('keydown', hide, true);
    document.addEventListener('scroll', hide, true);
    return () => {
      hide();
      document.removeEventListener('mousemove', onMove, true);
      document.removeEventListener('mousedown', hide, true);
      document.removeEventListener('keydown', hide, true);
      document.removeEventListener('scroll', hide, true);
    };
  }, []);
  if (!tip) return null;
  const c = tip.content;
  return (
    <div className="var-tip-float" style={{ left: tip.left, top: tip.top }} role="tooltip">
      <div className="var-tip">
        <div className="var-tip-name">{`{{${c.name}}}`}</div>
        {c.missing ? (
          <div className="var-tip-missing">{c.text}</div>
        ) : (
          <>
            <div className={c.empty ? 'var-tip-value empty' : 'var-tip-value'}>{c.value}</div>
            <div className="var-tip-source">{c.source}</div>
          </>
        )}
      </div>
    </div>
  );
}

// ---- Completion ----------------------------------------------------------------------------

interface ListState {
  field: HTMLInputElement | HTMLTextAreaElement;
  typed: string;
  items: KnownVariable[];
  index: number;
  left: number;
  top: number;
  height: number;
}

/** Replaces the text as one undoable edit where the page allows it. */
function insertInto(field: HTMLInputElement | HTMLTextAreaElement, name: string) {
  const caret = field.selectionStart ?? field.value.length;
  const edit = completeAt(field.value, caret, name);
  if (!edit) return;
  field.focus();
  field.setSelectionRange(edit.from, edit.to);
  let done = false;
  try {
    done = document.execCommand('insertText', false, edit.insert);
  } catch {
    done = false;
  }
  if (!done || field.value !== edit.value) {
    const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(field, edit.value);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  }
  field.setSelectionRange(edit.caret, edit.caret);
}

export function VariableFieldCompletion() {
  const [list, setList] = useState<ListState | null>(null);
  const current = useRef<ListState | null>(null);
  current.current = list;
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const close = () => {
      if (current.current) setList(null);
    };
    const evaluate = (field: HTMLInputElement | HTMLTextAreaElement) => {
      const caret = field.selectionStart ?? 0;
      if (field.selectionEnd !== caret) return close();
      const range = completionRange(field.value.slice(0, caret), field.value.slice(caret));
      if (!range) return close();
      const items = VariableHints.filter(VariableHints.list(), range.typed);
      if (items.length === 0) return close();
      const prev = current.current;
      const same = prev && prev.field === field && prev.typed === range.typed;
      const rect = field.getBoundingClientRect();
      const brace = xOfIndex(field, caret - range.back);
      const place = listPosition(brace, rect, items.length, { width: window.innerWidth, height: window.innerHeight });
      setList({ field, typed: range.typed, items, index: same ? Math.min(prev.index, items.length - 1) : 0, ...place });
    };
    const onInput = (e: Event) => {
      const el = e.target;
      if (!isTextField(el) || !marked(el)) return;
      if ((e as InputEvent).isComposing) return;
      evaluate(el);
    };
    const onKey = (e: KeyboardEvent) => {
      const l = current.current;
      if (!l || e.isComposing || e.target !== l.field) return;
      const plain = !e.ctrlKey && !e.metaKey && !e.altKey;
      const move = (step: number) => setList({ ...l, index: (l.index + step + l.items.length) % l.items.length });
      if (e.key === 'ArrowDown' && plain) move(1);
      else if (e.key === 'ArrowUp' && plain) move(-1);
      else if ((e.key === 'Enter' && plain && !e.shiftKey) || (e.key === 'Tab' && !e.shiftKey && plain)) {
        setList(null);
        insertInto(l.field, l.items[l.index].name);
      } else if (e.key === 'Escape') setList(null);
      else return;
      e.preventDefault();
      e.stopPropagation();
    };
    const onKeyUp = (e: KeyboardEvent) => {
      if (!['ArrowLeft', 'ArrowRight', 'Home', 'End'].includes(e.key)) return;
      const el = e.target;
      if (isTextField(el) && marked(el)) evaluate(el);
    };
    const onDown = (e: MouseEvent) => {
      if (box.current && e.target instanceof Node && box.current.contains(e.target)) return;
      close();
    };
    const onScroll = (e: Event) => {
      if (box.current && e.target instanceof Node && box.current.contains(e.target)) return;
      close();
    };
    const onBlur = (e: FocusEvent) => {
      if (e.target === current.current?.field) close();
    };
    document.addEventListener('input', onInput, true);
    document.addEventListener('keydown', onKey, true);
    document.addEventListener('keyup', onKeyUp, true);
    document.addEventListener('mousedown', onDown, true);
    document.addEventListener('scroll', onScroll, true);
    document.addEventListener('focusout', onBlur, true);
    window.addEventListener('resize', close);
    return () => {
      document.removeEventListener('input', onInput, true);
      document.removeEventListener('keydown', onKey, true);
      document.removeEventListener('keyup', onKeyUp, true);
      document.removeEventListener('mousedown', onDown, true);
      document.removeEventListener('scroll', onScroll, true);
      document.removeEventListener('focusout', onBlur, true);
      window.removeEventListener('resize', close);
    };
  }, []);

  useEffect(() => {
    box.current?.querySelector('.var-complete-row.on')?.scrollIntoView({ block: 'nearest' });
  }, [list?.index]);

  if (!list) return null;
  return (
    <div ref={box} className="var-complete" style={{ left: list.left, top: list.top, height: list.height }} role="listbox">
      <ul className="var-complete-list">
        {list.items.map((v, i) => (
          <li
            key={v.name}
            role="option"
            aria-selected={i === list.index}
            className={i === list.index ? 'var-complete-row on' : 'var-complete-row'}
            onMouseEnter={() => setList({ ...list, index: i })}
            onMouseDown={(e) => {
              // The list never takes the focus.
              e.preventDefault();
              setList(null);
              insertInto(list.field, v.name);
            }}
          >
            <span className="var-complete-name">{v.name}</span>
            <span className="var-complete-value">{VariableHints.display(v)}</span>
            <span className="var-complete-source">{v.source}</span>
          </li>
        ))}
      </ul>
      <div className="var-complete-footer">{t('↑↓ — выбор, Enter — вставить, Esc — закрыть')}</div>
    </div>
  );
}
