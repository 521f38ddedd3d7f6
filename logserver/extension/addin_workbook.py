"""The add-in's logging workbook: the sheet the server writes into, with its headers, the
chart settings cells and the two scroll bars that move the strip chart's window.

Used by scripts/calc-demo.sh and, with --save, to write ZT4100TALLY.ots for Load."""

SHEET_NAME = "Data"


def build(doc):
    """Turns the first sheet of a new Calc document into the logging sheet; returns it."""
    from com.sun.star.awt import Point, Size
    sheet = doc.Sheets.getByIndex(0)
    sheet.Name = SHEET_NAME
    cells = {
        "A1": "Time", "B1": "Reading (Hz)",
        "E4": "Readings", "E6": "Window end", "E8": "Window (points)",
    }
    for address, text in cells.items():
        sheet.getCellRangeByName(address).setString(text)
    sheet.getCellRangeByName("F8").setValue(20)
    from com.sun.star.lang import Locale
    english = Locale("en", "US", "")
    stamp = "YYYY-MM-DD HH:MM:SS"
    key = doc.NumberFormats.queryKey(stamp, english, False)
    if key < 0:
        key = doc.NumberFormats.addNew(stamp, english)
    sheet.getCellRangeByName("A2:A10000").NumberFormat = key
    sheet.Columns.getByIndex(0).Width = 4200
    sheet.Columns.getByIndex(1).Width = 3600
    sheet.Columns.getByIndex(4).Width = 3200
    for i, name in enumerate(("Scroll Bar 1", "Scroll Bar 2")):
        shape = doc.createInstance("com.sun.star.drawing.ControlShape")
        shape.Control = doc.createInstance("com.sun.star.form.component.ScrollBar")
        shape.Control.Orientation = 0  # horizontal
        shape.Size = Size(5000, 450)
        shape.Position = Point(18100 + 6400 * i, 8400)  # under the strip chart
        sheet.DrawPage.add(shape)
        shape.Name = name
    return sheet
