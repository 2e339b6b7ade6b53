#!/usr/bin/env python3
"""Draws the speed of a trip against the distance, with the speed limit in force, from a kelvo-sim trace.

    kelvo-sim --trace demo.csv trips/demo.trip
    tools/plot_trace.py demo.csv demo.svg

The picture is a plain SVG file: speed (km/h) over coordinate (km), the limit as a second line where the trace
knows it, and the stretches under automatic driving marked along the bottom.

usage: plot_trace.py TRACE.csv OUT.svg
"""
import csv
import math
import sys

WIDTH, HEIGHT = 960, 420
LEFT, RIGHT, TOP, BOTTOM = 60, 20, 30, 50


def read(path):
    with open(path, newline="", encoding="ascii") as f:
        rows = list(csv.DictReader(f))
    if not rows:
        raise ValueError(f"{path} holds no rows")
    return rows


def nice_step(span, count):
    raw = span / max(count, 1)
    magnitude = 10 ** math.floor(math.log10(raw)) if raw > 0 else 1
    for factor in (1, 2, 5, 10):
        if raw <= factor * magnitude:
            return factor * magnitude
    return 10 * magnitude


def plot(rows):
    xs = [float(r["x_m"]) / 1000.0 for r in rows]
    vs = [float(r["v_kmh"]) for r in rows]
    limits = [float(r["limit_kmh"]) if r["limit_kmh"] else None for r in rows]
    x0, x1 = min(xs), max(xs)
    if x1 - x0 < 1e-3:
        x1 = x0 + 1.0
    vmax = max(vs + [l for l in limits if l is not None] + [10.0]) * 1.1

    def px(x):
        return LEFT + (x - x0) / (x1 - x0) * (WIDTH - LEFT - RIGHT)

    def py(v):
        return HEIGHT - BOTTOM - v / vmax * (HEIGHT - TOP - BOTTOM)

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" font-family="sans-serif" '
           f'font-size="12">', f'<rect width="{WIDTH}" height="{HEIGHT}" fill="white"/>']
    step = nice_step(x1 - x0, 10)
    tick = math.ceil(x0 / step) * step
    while tick <= x1 + 1e-9:
        out.append(f'<line x1="{px(tick):.1f}" y1="{TOP}" x2="{px(tick):.1f}" y2="{HEIGHT - BOTTOM}" stroke="#ddd"/>')
        out.append(f'<text x="{px(tick):.1f}" y="{HEIGHT - BOTTOM + 16}" text-anchor="middle">{tick:g}</text>')
        tick += step
    vstep = nice_step(vmax, 6)
    tick = 0.0
    while tick <= vmax:
        out.append(f'<line x1="{LEFT}" y1="{py(tick):.1f}" x2="{WIDTH - RIGHT}" y2="{py(tick):.1f}" stroke="#ddd"/>')
        out.append(f'<text x="{LEFT - 6}" y="{py(tick) + 4:.1f}" text-anchor="end">{tick:g}</text>')
        tick += vstep
    out.append(f'<text x="{(LEFT + WIDTH - RIGHT) / 2}" y="{HEIGHT - 12}" text-anchor="middle">coordinate, km</text>')
    out.append(f'<text x="14" y="{TOP - 10}">km/h</text>')

    # The automatic stretches, along the bottom: one bar for each run of rows under automatic driving.
    i = 1
    while i < len(rows):
        if rows[i]["auto"] != "1":
            i += 1
            continue
        first = i
        while i + 1 < len(rows) and rows[i + 1]["auto"] == "1":
            i += 1
        out.append(f'<line x1="{px(xs[first - 1]):.1f}" y1="{HEIGHT - BOTTOM - 2}" x2="{px(xs[i]):.1f}" '
                   f'y2="{HEIGHT - BOTTOM - 2}" stroke="#4a4" stroke-width="4"/>')
        i += 1
    # The limit, broken where it is unknown.
    segment = []
    for x, limit in zip(xs, limits):
        if limit is None:
            if len(segment) > 1:
                out.append(polyline(segment, "#c33", 1.5))
            segment = []
        else:
            segment.append((px(x), py(limit)))
    if len(segment) > 1:
        out.append(polyline(segment, "#c33", 1.5))
    out.append(polyline([(px(x), py(v)) for x, v in zip(xs, vs)], "#236", 2))
    out.append(f'<text x="{WIDTH - RIGHT - 220}" y="{TOP - 10}" fill="#236">speed</text>')
    out.append(f'<text x="{WIDTH - RIGHT - 160}" y="{TOP - 10}" fill="#c33">limit</text>')
    out.append(f'<text x="{WIDTH - RIGHT - 100}" y="{TOP - 10}" fill="#4a4">automatic</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def polyline(points, colour, width):
    # A point closer than half a pixel to the last one kept adds nothing to the picture.
    kept = []
    for p in points:
        if not kept or abs(p[0] - kept[-1][0]) >= 0.5 or abs(p[1] - kept[-1][1]) >= 0.5:
            kept.append(p)
    if kept[-1] != points[-1]:
        kept.append(points[-1])
    text = " ".join(f"{x:.1f},{y:.1f}" for x, y in kept)
    return f'<polyline points="{text}" fill="none" stroke="{colour}" stroke-width="{width}"/>'


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    try:
        svg = plot(read(sys.argv[1]))
    except (OSError, ValueError, KeyError) as error:
        print(f"plot_trace: {error}", file=sys.stderr)
        return 1
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(svg)
    return 0


if __name__ == "__main__":
    sys.exit(main())
