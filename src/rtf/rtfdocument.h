#pragma once

#include <QByteArray>

class QTextDocument;

// A text document as Rich Text Format that word processors read: paragraphs with alignment,
// indents and spacing, character formats, bullet and numbered lists, and tables with their
// merged cells, cell colours and borders. Pictures are not written. readRtf() reads it back.
QByteArray documentToRtf(const QTextDocument &document);
