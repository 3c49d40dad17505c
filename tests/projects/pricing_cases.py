#!/usr/bin/env python3
"""Random equipment lines with their prices computed independently, for tst_pricing.

Every figure is an exact fraction (Python's fractions module; round() of a Fraction takes a half
to the even neighbour), so the expected kopecks do not depend on how any floating point falls.
Prices, rates and discounts are drawn partly at random and partly from round values that make
ties at the kopeck and at the whole ruble frequent.

Output, one record a line, fields separated by blanks, "-" for an empty value, numbers as "n" or
"n/d":
  P final usd eur koef
  L price valuta salediscount buydiscount count
    screen price2 finalprice total profit (rounding off), finalprice total (rounding on),
    document price2 finalprice total profit (rounding off), the same four (rounding on)
  T sale purchase (rounding off), sale purchase (rounding on)
  S lines kopeck-ties ruble-ties discount-kopeck-ties
P opens a project whose lines follow; T closes it with its ruble totals: each line as the screen
shows it in rubles, the sale the sum of the line totals to the kopeck, the purchase the sum of
the lines' purchase costs (price after the purchase discount times count), each to the kopeck.
"""

import argparse
import random
import sys
from fractions import Fraction

NICE_RATES = ["3", "80", "90", "97.5", "100", "102", "104.25", "1.5", "75.75"]
NICE_DISCOUNTS = ["0", "0", "2.5", "5", "7.5", "10", "12.5", "15", "20", "25", "33.33", "50", "100", "120", "-10"]
CURRENCIES = ["RUB"] * 30 + ["USD"] * 30 + ["EUR"] * 30 + ["usd", "eur", "Eur", "rub"] + ["GBP", "gbp", "-"] * 2


def text(x):
    return "-" if x is None else str(x)


def money(rng, cents_max):
    """A price as the database returns DECIMAL(15,2): always two decimals."""
    if rng.random() < 0.05:
        return None
    if rng.random() < 0.3:
        units = rng.randint(0, cents_max // 5) * 5  # multiples of 0.05
    else:
        units = rng.randint(0, cents_max)
    return f"{units // 100}.{units % 100:02d}"


def discount(rng):
    if rng.random() < 0.05:
        return None
    if rng.random() < 0.45:
        d = Fraction(rng.choice(NICE_DISCOUNTS))
    else:
        d = Fraction(rng.randint(0, 5000), 100)
    return f"{float(d):.2f}"


def rate(rng):
    if rng.random() < 0.3:
        r = Fraction(rng.choice(NICE_RATES))
    else:
        r = Fraction(rng.randint(700000, 1100000), 10000)
    return f"{float(r):.4f}"


def convert(x, c, final, usd, eur):
    if c == final:
        return x
    if c == "EUR":
        x = x * eur
    elif c == "USD":
        x = x * usd
    if final == "EUR":
        x = x / eur
    elif final == "USD":
        x = x / usd
    return x


def is_half(y):
    return (y - (y.numerator // y.denominator)) == Fraction(1, 2)


class Ties:
    kopeck = 0
    ruble = 0
    discount_kopeck = 0


def line_values(p, c, sd, bd, n, final, usd, eur, koef, document, rounding, ties):
    x = convert(p, c, final, usd, eur)
    if c != final:
        x = x * koef
    if document:
        if is_half(x * 100):
            ties.kopeck += 1
        x = Fraction(round(x * 100), 100)
        if rounding:
            if is_half(x):
                ties.ruble += 1
            x = Fraction(round(x))
    s = x * ((100 - sd) / 100)
    b = x * ((100 - bd) / 100)
    profit = (s - b) * n
    if rounding:
        if is_half(s):
            ties.ruble += 1
        s = Fraction(round(s))
    elif document:
        if is_half(s * 100):
            ties.discount_kopeck += 1
        s = Fraction(round(s * 100), 100)
    return [x, s, n * s, profit, b * n]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--lines", type=int, default=100000)
    ap.add_argument("--seed", type=int, default=21)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    out = sys.stdout
    ties = Ties()
    written = 0
    while written < args.lines:
        final = rng.choice(["RUB", "USD", "EUR"])
        usd_text, eur_text = rate(rng), rate(rng)
        koef_text = rng.choice(["1", "1.02"])
        usd, eur, koef = Fraction(usd_text), Fraction(eur_text), Fraction(koef_text)
        out.write(f"P {final} {usd_text} {eur_text} {koef_text}\n")
        sale = [Fraction(0), Fraction(0)]  # rounding off, on
        purchase = [Fraction(0), Fraction(0)]
        for _ in range(min(rng.randint(1, 200), args.lines - written)):
            price_text = money(rng, 2000000)
            valuta = rng.choice(CURRENCIES)
            sd_text, bd_text = discount(rng), discount(rng)
            count = None if rng.random() < 0.05 else rng.randint(1, 20)
            p = Fraction(price_text) if price_text else Fraction(0)
            sd = Fraction(sd_text) if sd_text else Fraction(0)
            bd = Fraction(bd_text) if bd_text else Fraction(0)
            n = count if count is not None else 1
            c = "RUB" if valuta == "-" else valuta.upper()
            values = []
            for document in (False, True):
                for rounding in (False, True):
                    v = line_values(p, c, sd, bd, n, final, usd, eur, koef, document, rounding, ties)
                    values += v[1:3] if (rounding and not document) else v[:4]
            out.write(" ".join(["L", text(price_text), valuta, text(sd_text), text(bd_text), text(count)]
                               + [str(v) for v in values]) + "\n")
            written += 1
            # The line in rubles, as the totals take it: its total and its purchase to the kopeck.
            for i, rounding in enumerate((False, True)):
                v = line_values(p, c, sd, bd, n, "RUB", usd, eur, koef, False, rounding, Ties())
                sale[i] += Fraction(round(v[2] * 100), 100)
                purchase[i] += Fraction(round(v[4] * 100), 100)
        totals = []
        for i in (0, 1):
            totals += [sale[i], purchase[i]]
        out.write("T " + " ".join(str(v) for v in totals) + "\n")
    out.write(f"S {written} {ties.kopeck} {ties.ruble} {ties.discount_kopeck}\n")


if __name__ == "__main__":
    main()
