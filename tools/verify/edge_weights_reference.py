#!/usr/bin/python3
"""Edge-correction weights measured independently of their closed forms.

Ripley's isotropic edge correction weights a point by the inverse of the share
of the circle of radius t about it that lies inside the study area. This script
samples that circle at many angles and counts the share inside a circle
(centre, radius) or a rectangle, for the cases kept in
tests/data/geometry/StudyBorderTest.cpp. Run with /usr/bin/python3 (numpy).
"""
import numpy as np

ANGLES = (np.arange(4_000_000) + 0.5) * (2 * np.pi / 4_000_000)
COS, SIN = np.cos(ANGLES), np.sin(ANGLES)


def circle_weight(px, py, cx, cy, radius, t):
    qx, qy = px + t * COS, py + t * SIN
    inside = np.mean((qx - cx) ** 2 + (qy - cy) ** 2 <= radius ** 2)
    return 1.0 / inside


def rectangle_weight(px, py, rect, t):
    x0, y0, x1, y1 = rect
    qx, qy = px + t * COS, py + t * SIN
    inside = np.mean((qx >= x0) & (qx <= x1) & (qy >= y0) & (qy <= y1))
    return 1.0 / inside


# Circle of radius 10 about (0, 0): point (px, py), distance t.
for px, py, t in [(4.0, 0.0, 7.0), (0.0, 9.0, 2.0), (6.0, 6.0, 5.0), (-3.0, 4.0, 12.0), (9.5, 0.0, 0.75)]:
    print(f"circle   point ({px}, {py}) t={t}: {circle_weight(px, py, 0.0, 0.0, 10.0, t):.9f}")

# Rectangle 0..100 x 0..50: point (px, py), distance t.
for px, py, t in [(3.0, 25.0, 5.0), (3.0, 4.0, 4.5), (3.0, 4.0, 6.0), (10.0, 2.0, 8.0), (5.0, 5.0, 7.0),
                  (5.0, 5.0, 7.1)]:
    print(f"rectangle point ({px}, {py}) t={t}: {rectangle_weight(px, py, (0.0, 0.0, 100.0, 50.0), t):.9f}")
