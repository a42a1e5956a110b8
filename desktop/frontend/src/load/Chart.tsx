// One chart of the load test, drawn as SVG from the pure geometry of chart.ts.

import { useLayoutEffect, useRef, useState } from 'react';
import { t } from '../i18n';
import {
  bucketPoints,
  CHART_HEIGHT,
  DEFAULT_WIDTH,
  errorBarWidth,
  MARGIN,
  nearestPoint,
  plotWidth,
  scaleLabel,
  scaleTop,
  timeSpan,
  xOf,
  yOf,
} from './chart';
import { formatLatency } from './format';
import type { SeriesPoint } from './types';

function useWidth() {
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(DEFAULT_WIDTH);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setWidth(el.clientWidth || DEFAULT_WIDTH);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return { ref, width };
}

const TOOLTIP_WIDTH = 140;

/** Beside the hover line, on the side where it stays inside the chart. */
function tooltipLeft(x: number, width: number): number {
  if (x + 10 + TOOLTIP_WIDTH <= width) return x + 10;
  return Math.max(0, x - 10 - TOOLTIP_WIDTH);
}

export function LoadChart({ title, series, kind }: { title: string; series: readonly SeriesPoint[]; kind: 'rps' | 'p95' }) {
  const { ref, width } = useWidth();
  const [hover, setHover] = useState<number | null>(null);
  const plot = plotWidth(width);
  const points = bucketPoints(series, plot);
  const value = (p: SeriesPoint) => (kind === 'rps' ? p.rps : p.p95);
  const top = scaleTop(kind === 'rps' ? points.flatMap((p) => [p.rps, p.errors]) : points.map((p) => p.p95));
  const span = timeSpan(points);
  const bottom = CHART_HEIGHT - MARGIN.bottom;
  const at = hover !== null && hover < points.length ? points[hover] : null;
  const bar = errorBarWidth(span, plot);
  const line = points.map((p) => `${xOf(p.t, span, plot).toFixed(1)},${yOf(value(p), top).toFixed(1)}`).join(' ');

  return (
    <div className="load-chart" ref={ref}>
      <div className="load-chart-title">{title}</div>
      <svg
        width={width}
        height={CHART_HEIGHT}
        role="img"
        aria-label={title}
        onMouseMove={(e) => {
          const box = e.currentTarget.getBoundingClientRect();
          const index = nearestPoint(points, e.clientX - box.left, span, plot);
          setHover(index < 0 ? null : index);
        }}
        onMouseLeave={() => setHover(null)}
      >
        {[0, top / 2, top].map((v) => (
          <g key={v} className="load-grid">
            <line x1={MARGIN.left} x2={MARGIN.left + plot} y1={yOf(v, top)} y2={yOf(v, top)} />
            <text x={MARGIN.left - 6} y={yOf(v, top) + 3.5} textAnchor="end">
              {scaleLabel(v)}
            </text>
          </g>
        ))}
        <g className="load-axis">
          <text x={MARGIN.left} y={CHART_HEIGHT - 4}>{`0 ${t('с')}`}</text>
          <text x={MARGIN.left + plot} y={CHART_HEIGHT - 4} textAnchor="end">{`${span} ${t('с')}`}</text>
        </g>
        {kind === 'rps' &&
          points
            .filter((p) => p.errors > 0)
            .map((p) => (
              <rect
                key={p.t}
                className="load-error-bar"
                x={xOf(p.t, span, plot) - bar / 2}
                width={bar}
                y={yOf(p.errors, top)}
                height={bottom - yOf(p.errors, top)}
              />
            ))}
        {points.length >= 2 && <polyline className={`load-line load-line-${kind}`} points={line} />}
        {points.length === 1 && <circle className={`load-dot load-line-${kind}`} cx={xOf(points[0].t, span, plot)} cy={yOf(value(points[0]), top)} r={3} />}
        {at && (
          <g className="load-hover">
            <line x1={xOf(at.t, span, plot)} x2={xOf(at.t, span, plot)} y1={MARGIN.top} y2={bottom} />
            <circle cx={xOf(at.t, span, plot)} cy={yOf(value(at), top)} r={3.5} className={`load-line-${kind}`} />
          </g>
        )}
      </svg>
      {points.length === 0 && <div className="load-chart-empty">{t('Данные появятся через секунду…')}</div>}
      {at && (
        <div
          className="load-tooltip"
          style={{ left: tooltipLeft(xOf(at.t, span, plot), width), top: MARGIN.top + 4 }}
        >
          <div className="load-tooltip-head">{`${at.t} ${t('с')}`}</div>
          <div>{`RPS: ${at.rps.toFixed(1)}`}</div>
          <div>{`p95: ${formatLatency(at.p95)}`}</div>
          <div>
            {t('ошибки')} {Math.round(at.errors)}
          </div>
        </div>
      )}
    </div>
  );
}
