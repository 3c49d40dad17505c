#!/usr/bin/python3
"""Writes the price-list workbooks the import tests read.

    gen_pricelists.py DIR                 small fixtures: the same sheet as .xls, .xlsx and .ods,
                                          and a few hand-made files for what the writers never produce
    gen_pricelists.py DIR --rows N --format xls|xlsx [--name FILE]
                                          a long generated price list (benchmarks)

Needs Debian's python3-xlwt, python3-openpyxl and python3-odf.
"""
import datetime
import os
import struct
import sys
import zipfile

# ---------------------------------------------------------------------------------------------
# The sheet shared by the three formats. Columns from 0; T (19) holds the VAT.

D = datetime.date
TITLE = "Прайс-лист ООО «Медтехника»"
PRICE_ROWS = [
    # row 1: a title over merged cells A1:F1
    {0: TITLE},
    {0: "Производитель", 1: "Артикул", 2: "Наименование", 3: "Описание", 4: "Цена", 5: "Валюта",
     6: "Скидка", 7: "Дата", 19: "НДС"},
    {0: "Dräger", 1: 100234, 2: "Монитор пациента Vista 120", 3: "12 отведений", 4: 686.75, 5: "RUB",
     6: 5, 7: D(2024, 1, 31), 19: 20},
    {0: "Mindray", 1: "X-200", 2: "Дефибриллятор BeneHeart D3", 4: "1 234,50 руб.", 5: "USD",
     6: "2,5", 7: "15.02.2024", 19: 10},
    # a group row: no article
    {2: "Мониторы"},
    # a hidden row, still part of the list
    {1: "A-300", 2: "Стол операционный", 4: "12 500.00", 5: "EUR", 6: 0, 7: D(2023, 12, 1), 19: 20},
    {0: "Philips", 2: "Без артикула", 4: 100},
    # name merged over C:D
    {0: "O'Neil & Co", 1: "Q'1", 2: "Кабель ЭКГ, 5 отведений", 4: "по запросу", 5: "RUB", 19: 0},
    {1: "Z-9", 2: "Повтор", 4: 10},
    {1: "Z-9", 2: "Повтор", 4: 10},
]
MERGES = [(0, 0, 0, 5), (7, 7, 2, 3)]  # first row, last row, first column, last column
HIDDEN_ROWS = {5}
DATE_FORMAT = "DD.MM.YYYY"


def long_rows():
    """Sheet 2: enough distinct Cyrillic texts that the .xls string table runs into CONTINUE records."""
    rows = []
    for i in range(300):
        rows.append({0: "Арт-%04d" % i,
                     1: "Длинное наименование позиции номер %d — электрокардиограф с принадлежностями" % i,
                     2: i * 1.5})
    return rows


SHEETS = [("Прайс", PRICE_ROWS), ("Длинные", long_rows())]


def write_xls(path, sheets, merges=MERGES, hidden=HIDDEN_ROWS):
    import xlwt
    wb = xlwt.Workbook(encoding="utf-8")
    date_style = xlwt.easyxf(num_format_str=DATE_FORMAT)
    for index, (name, rows) in enumerate(sheets):
        ws = wb.add_sheet(name)
        covered = set()
        if index == 0:
            for r1, r2, c1, c2 in merges:
                ws.write_merge(r1, r2, c1, c2, rows[r1].get(c1))
                covered |= {(r, c) for r in range(r1, r2 + 1) for c in range(c1, c2 + 1)}
        for r, row in enumerate(rows):
            for c, v in row.items():
                if (r, c) in covered:
                    continue
                if isinstance(v, D):
                    ws.write(r, c, v, date_style)
                else:
                    ws.write(r, c, v)
            if index == 0 and r in hidden:
                ws.row(r).hidden = True
    wb.save(path)


def write_xlsx(path, sheets, merges=MERGES, hidden=HIDDEN_ROWS):
    import openpyxl
    wb = openpyxl.Workbook()
    wb.remove(wb.active)
    for index, (name, rows) in enumerate(sheets):
        ws = wb.create_sheet(name)
        for r, row in enumerate(rows):
            for c, v in row.items():
                cell = ws.cell(row=r + 1, column=c + 1, value=v)
                if isinstance(v, D):
                    cell.number_format = DATE_FORMAT
            if index == 0 and r in hidden:
                ws.row_dimensions[r + 1].hidden = True
        if index == 0:
            for r1, r2, c1, c2 in merges:
                ws.merge_cells(start_row=r1 + 1, end_row=r2 + 1, start_column=c1 + 1, end_column=c2 + 1)
    wb.save(path)


def write_ods(path, sheets, merges=MERGES, hidden=HIDDEN_ROWS):
    """Runs of empty cells, merged cells and equal rows use the repeat attributes, as office programs write them."""
    from odf.opendocument import OpenDocumentSpreadsheet
    from odf.table import Table, TableRow, TableCell, CoveredTableCell
    from odf.text import P
    doc = OpenDocumentSpreadsheet()
    for index, (name, rows) in enumerate(sheets):
        table = Table(name=name)
        spans = {(r1, c1): (r2 - r1 + 1, c2 - c1 + 1) for r1, r2, c1, c2 in merges} if index == 0 else {}
        covered = set()
        for (r1, c1), (nr, nc) in spans.items():
            covered |= {(r, c) for r in range(r1, r1 + nr) for c in range(c1, c1 + nc)} - {(r1, c1)}
        width = max(max(row.keys(), default=0) for row in rows) + 1

        def make_row(r, row):
            attrs = {}
            if index == 0 and r in hidden:
                attrs["visibility"] = "collapsed"
            tr = TableRow(**attrs)
            empty = 0
            for c in range(width):
                v = row.get(c)
                if v is None and (r, c) not in covered:
                    empty += 1
                    continue
                if empty:
                    tr.addElement(TableCell(numbercolumnsrepeated=empty))
                    empty = 0
                if (r, c) in covered:
                    tr.addElement(CoveredTableCell())
                    continue
                attrs = {}
                if (r, c) in spans:
                    attrs["numberrowsspanned"], attrs["numbercolumnsspanned"] = spans[(r, c)]
                if isinstance(v, D):
                    cell = TableCell(valuetype="date", datevalue=v.isoformat(), **attrs)
                    cell.addElement(P(text=v.strftime("%d.%m.%Y")))
                elif isinstance(v, (int, float)):
                    cell = TableCell(valuetype="float", value=repr(v), **attrs)
                    cell.addElement(P(text=str(v)))
                else:
                    cell = TableCell(valuetype="string", **attrs)
                    cell.addElement(P(text=v))
                tr.addElement(cell)
            # Trailing empty cells as spreadsheet programs write them.
            tr.addElement(TableCell(numbercolumnsrepeated=1024 - width + empty))
            return tr

        r = 0
        while r < len(rows):
            same = 1
            while r + same < len(rows) and rows[r + same] == rows[r] and (r + same) not in hidden:
                same += 1
            tr = make_row(r, rows[r])
            if same > 1:
                tr.setAttribute("numberrowsrepeated", same)
            table.addElement(tr)
            r += same
        # The empty rest of the sheet, repeated as office programs write it.
        tail = TableRow(numberrowsrepeated=1048000)
        tail.addElement(TableCell(numbercolumnsrepeated=1024))
        table.addElement(tail)
        doc.spreadsheet.addElement(table)
    doc.save(path)


# ---------------------------------------------------------------------------------------------
# Hand-made files

def xlsx_inline(path):
    """Inline strings, cells without references, formula texts, booleans, rich and phonetic runs,
    escaped characters and the 1904 date system: what openpyxl never writes."""
    ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' \
         'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
    files = {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/></Types>',
        "_rels/.rels":
            '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="book/main.xml"/>'
            '</Relationships>',
        "book/main.xml":
            '<?xml version="1.0" encoding="UTF-8"?><x:workbook ' + ns.replace('xmlns=', 'xmlns:x=') + '>'
            '<x:workbookPr date1904="1"/><x:sheets><x:sheet name="Лист" sheetId="1" r:id="rId7"/></x:sheets></x:workbook>',
        "book/_rels/main.xml.rels":
            '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/book/sheets/s.xml"/>'
            '<Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/>'
            '<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="../book/styles.xml"/>'
            '</Relationships>',
        "book/strings.xml":
            '<?xml version="1.0" encoding="UTF-8"?><sst ' + ns + ' count="2" uniqueCount="2">'
            '<si><t>Общий</t></si>'
            '<si><r><t>Бо</t></r><r><rPr><b/></rPr><t xml:space="preserve">лд </t></r><rPh sb="0" eb="1"><t>ФОНЕТИКА</t></rPh></si>'
            '</sst>',
        "book/styles.xml":
            '<?xml version="1.0" encoding="UTF-8"?><styleSheet ' + ns + '>'
            '<numFmts count="1"><numFmt numFmtId="170" formatCode="[$-419]d\\ mmmm\\ yyyy"/></numFmts>'
            '<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>'
            '<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="170"/><xf numFmtId="4"/></cellXfs></styleSheet>',
        "book/sheets/s.xml":
            '<?xml version="1.0" encoding="UTF-8"?><worksheet ' + ns + '><sheetData>'
            '<row r="1"><c t="inlineStr"><is><t>Строка_x000D_внутри</t></is></c><c t="s"><v>0</v></c>'
            '<c t="s"><v>1</v></c></row>'
            '<row><c r="B2" t="str"><f>A1&amp;""</f><v>По формуле</v></c><c t="b"><v>1</v></c>'
            '<c s="1"><v>0</v></c><c s="2"><v>1234567.5</v></c><c t="e"><v>#N/A</v></c></row>'
            '<row r="4" hidden="1"><c r="A4" t="inlineStr"><is><r><t>Скры</t></r><r><t>тая</t></r></is></c></row>'
            '<row r="5"><c r="A5" s="2"/></row>'
            '</sheetData></worksheet>',
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in files.items():
            z.writestr(name, text)


def biff_record(rtype, data):
    return struct.pack("<HH", rtype, len(data)) + data


def biff_bof(kind):
    return biff_record(0x0809, struct.pack("<HHHHII", 0x0600, kind, 0x0DBB, 0x07CC, 0, 0x0006))


def short_string(s):
    return struct.pack("<BB", len(s), 1) + s.encode("utf-16-le")


def unicode_string(s):
    return struct.pack("<HB", len(s), 1) + s.encode("utf-16-le")


def xf(fmt):
    return biff_record(0x00E0, struct.pack("<HH", 0, fmt) + b"\0" * 16)


def mini_biff(encrypted=False):
    """A small BIFF8 stream with the records xlwt never writes: LABEL, MULRK, BOOLERR, a FORMULA
    with a text result, a custom date format, the 1904 date system, a chart sheet."""
    def sheet_stream():
        s = biff_bof(0x0010)
        s += biff_record(0x0204, struct.pack("<HHH", 0, 0, 0) + unicode_string("Артикул"))
        s += biff_record(0x027E, struct.pack("<HHHI", 1, 0, 0, (100234 << 2) | 2))
        s += biff_record(0x00BD, struct.pack("<HHHIHIH", 1, 1, 0, (68675 << 2) | 3, 2, (7 << 2) | 2, 2))
        s += biff_record(0x0006, struct.pack("<HHH", 1, 3, 0) + struct.pack("<BBHHH", 0, 0, 0, 0, 0xFFFF) +
                         b"\0" * 6)
        s += biff_record(0x0207, unicode_string("формула"))
        s += biff_record(0x0205, struct.pack("<HHHBB", 1, 4, 0, 1, 0))
        s += biff_record(0x0205, struct.pack("<HHHBB", 1, 5, 0, 0x07, 1))
        s += biff_record(0x0203, struct.pack("<HHHd", 2, 0, 1, 0.0))
        s += biff_record(0x0203, struct.pack("<HHHd", 2, 1, 3, 366.5))
        s += biff_record(0x0201, struct.pack("<HHH", 4, 0, 0))
        return s + biff_record(0x000A, b"")

    def chart_stream():
        return biff_bof(0x0020) + biff_record(0x000A, b"")

    def globals_stream(sheet_offset, chart_offset):
        g = biff_bof(0x0005)
        if encrypted:
            g += biff_record(0x002F, b"\0" * 6)
        g += biff_record(0x0022, struct.pack("<H", 1))
        g += biff_record(0x041E, struct.pack("<H", 164) + unicode_string('yyyy\\-mm\\-dd "г."'))
        g += xf(0) + xf(14) + xf(2) + xf(164)
        g += biff_record(0x0085, struct.pack("<IBB", chart_offset, 0, 2) + short_string("Диаграмма"))
        g += biff_record(0x0085, struct.pack("<IBB", sheet_offset, 0, 0) + short_string("Лист1"))
        return g + biff_record(0x000A, b"")

    size = len(globals_stream(0, 0))
    chart = chart_stream()
    return globals_stream(size + len(chart), size) + chart + sheet_stream()


def compound_file(stream, name="Workbook"):
    """A compound file whose one stream is small enough to live in the mini stream."""
    END, FREE, FATSECT, NOSTREAM = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFFF
    assert len(stream) < 4096
    minis = (len(stream) + 63) // 64
    container = stream + b"\0" * (minis * 64 - len(stream))
    container_sectors = (len(container) + 511) // 512
    container += b"\0" * (container_sectors * 512 - len(container))
    # sectors: 0 FAT, 1 directory, 2 mini FAT, 3.. the mini stream
    fat = [FATSECT, END, END] + [3 + i + 1 for i in range(container_sectors - 1)] + [END]
    fat += [FREE] * (128 - len(fat))
    minifat = [i + 1 for i in range(minis - 1)] + [END]
    minifat += [FREE] * (128 - len(minifat))

    def entry(n, kind, left, right, child, start, size):
        raw = (n + "\0").encode("utf-16-le") if n else b""
        return struct.pack("<64sHBBIII16sI8s8sIQ", raw, len(raw), kind, 1, left, right, child, b"\0" * 16, 0,
                           b"\0" * 8, b"\0" * 8, start, size)

    directory = entry("Root Entry", 5, NOSTREAM, NOSTREAM, 1, 3, minis * 64)
    directory += entry(name, 2, NOSTREAM, NOSTREAM, NOSTREAM, 0, len(stream))
    directory += entry("", 0, NOSTREAM, NOSTREAM, NOSTREAM, END, 0) * 2
    header = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16
    header += struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
    header += struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, 2, 1, END, 0)
    header += struct.pack("<109I", 0, *([FREE] * 108))
    assert len(header) == 512
    return header + struct.pack("<128I", *fat) + directory + struct.pack("<128I", *minifat) + container


# Discounts and VAT as percentages: the number 0.05 formatted to show "5%". (article, discount,
# VAT, price); a value is a number, or (number, format code) for a formatted cell.
PERCENT_ROWS = [
    ("Артикул", "Скидка", "НДС", "Цена"),
    ("P-1", (0.05, "0%"), (0.2, "0%"), 100),
    ("P-2", (0.125, "0.0%"), (0.1, "0.00%"), 200),
    ("P-3", (7, '0" %"'), (0.07, "0%"), (300, "0.00")),
    ("P-4", 5, 20, 400),
]


def write_percent(out):
    import openpyxl
    import xlwt
    from odf.opendocument import OpenDocumentSpreadsheet
    from odf.table import Table, TableRow, TableCell
    from odf.text import P
    xls = xlwt.Workbook(encoding="utf-8")
    xls_sheet = xls.add_sheet("Скидки")
    xlsx = openpyxl.Workbook()
    xlsx_sheet = xlsx.active
    ods = OpenDocumentSpreadsheet()
    table = Table(name="Скидки")
    for r, row in enumerate(PERCENT_ROWS):
        tr = TableRow()
        for c, v in enumerate(row):
            value, code = v if isinstance(v, tuple) else (v, None)
            if code:
                xls_sheet.write(r, c, value, xlwt.easyxf(num_format_str=code))
            else:
                xls_sheet.write(r, c, value)
            cell = xlsx_sheet.cell(row=r + 1, column=c + 1, value=value)
            if code:
                cell.number_format = code
            if isinstance(value, str):
                oc = TableCell(valuetype="string")
            elif code and code.endswith("%"):
                oc = TableCell(valuetype="percentage", value=repr(value))
            else:
                oc = TableCell(valuetype="float", value=repr(value))
            oc.addElement(P(text=str(value)))
            tr.addElement(oc)
        table.addElement(tr)
    ods.spreadsheet.addElement(table)
    xls.save(os.path.join(out, "percent.xls"))
    xlsx.save(os.path.join(out, "percent.xlsx"))
    ods.save(os.path.join(out, "percent.ods"))


def write_small(out):
    write_xls(os.path.join(out, "pricelist.xls"), SHEETS)
    write_xlsx(os.path.join(out, "pricelist.xlsx"), SHEETS)
    write_ods(os.path.join(out, "pricelist.ods"), SHEETS)
    write_percent(out)
    xlsx_inline(os.path.join(out, "inline.xlsx"))
    with open(os.path.join(out, "mini.xls"), "wb") as f:
        f.write(compound_file(mini_biff()))
    with open(os.path.join(out, "encrypted.xls"), "wb") as f:
        f.write(compound_file(mini_biff(encrypted=True)))
    with open(os.path.join(out, "excel95.xls"), "wb") as f:
        f.write(compound_file(mini_biff(), name="Book"))
    with open(os.path.join(out, "notes.xls"), "w", encoding="utf-8") as f:
        f.write("Это не книга Excel, а текст с расширением .xls\n")


# ---------------------------------------------------------------------------------------------
# Long price lists for the benchmarks: article, name, manufacturer, price, currency, date, VAT.

def long_price_rows(n):
    developers = ["Dräger", "Mindray", "Philips", "GE Healthcare", "Siemens", "Медтехника"]
    currencies = ["RUB", "USD", "EUR"]
    start = D(2024, 1, 1)
    for i in range(n):
        yield ["ART-%06d" % (i + 1),
               "Изделие медицинского назначения, модель %d, комплект поставки %d" % (i + 1, i % 7 + 1),
               developers[i % len(developers)],
               round(100 + (i * 37 % 100000) + (i % 100) / 100.0, 2) if i % 5 else "%d %03d,%02d руб." % (
                   (i % 90) + 1, i % 1000, i % 100),
               currencies[i % 3],
               start + datetime.timedelta(days=i % 365),
               20 if i % 4 else 10]


def write_long(path, fmt, n):
    header = ["Артикул", "Наименование", "Производитель", "Цена", "Валюта", "Дата", "НДС"]
    if fmt == "xls":
        import xlwt
        wb = xlwt.Workbook(encoding="utf-8")
        ws = wb.add_sheet("Прайс")
        date_style = xlwt.easyxf(num_format_str=DATE_FORMAT)
        for c, v in enumerate(header):
            ws.write(0, c, v)
        for r, row in enumerate(long_price_rows(n), start=1):
            for c, v in enumerate(row):
                ws.write(r, c, v, date_style) if isinstance(v, D) else ws.write(r, c, v)
            if r % 1000 == 0:
                ws.flush_row_data()
        wb.save(path)
    else:
        import openpyxl
        from openpyxl.cell import WriteOnlyCell
        wb = openpyxl.Workbook(write_only=True)
        ws = wb.create_sheet("Прайс")
        ws.append(header)
        for row in long_price_rows(n):
            cells = []
            for v in row:
                cell = WriteOnlyCell(ws, value=v)
                if isinstance(v, D):
                    cell.number_format = DATE_FORMAT
                cells.append(cell)
            ws.append(cells)
        wb.save(path)


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    if "--rows" in argv:
        n = int(argv[argv.index("--rows") + 1])
        fmt = argv[argv.index("--format") + 1]
        name = argv[argv.index("--name") + 1] if "--name" in argv else "long-%d.%s" % (n, fmt)
        write_long(os.path.join(out, name), fmt, n)
    else:
        write_small(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
