#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// Reads Rich Text Format into a text document, as word processors and rich-text controls write
// it: paragraphs with alignment, indents and spacing; character formats (font, size, bold,
// italic, underline, strike-out, colour, background, raised and lowered text); bullet and
// numbered lists, from the list tables of current word processors and the older paragraph
// numbering; tables, with cells that span columns and rows. Escaped bytes are decoded with the
// code page of the font's character set or of the document, \uN characters as they are.
// Pictures, headers, footers, notes and field instructions are left out; a field shows its
// result.

// True when the text is an RTF document (begins with "{\rtf").
bool isRtf(const QString &text);

// Replaces the document's content. A text that is not RTF is taken as plain text. The QString
// form is text as a database column holds it (characters beyond ASCII are themselves); the bytes
// form is a file, whose bytes beyond ASCII are in the document's code page.
void readRtf(const QString &rtf, QTextDocument *document);
void readRtf(const QByteArray &rtf, QTextDocument *document);
