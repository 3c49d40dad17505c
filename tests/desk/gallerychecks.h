#pragma once

// What the gallery test asks of every window it shows: it fits the screen, no text of the
// program's own is cut, a dialog opens with its input focused, its title is clean, and no English
// word of our own shows.

#include "gallery.h"

#include <QSet>
#include <QString>
#include <QStringList>

// Which Latin words a window may show. Our own words are those in the string literals of the
// sources; data words those of the demo data and of what the walk itself made (file names). A
// word only data has is data; a word the allow list names (brand names, "PDF") is fine anywhere.
class GalleryWords
{
public:
    // sourceDir: the source tree (src/ and db/demo.sql); allowList: one word a line, "#" comments.
    bool load(const QString &sourceDir, const QString &allowList, QString *error);
    void addData(const QString &text);
    // A name of the run shown as it is wherever it stands (the account the walk logs in with),
    // even when our sources use the same word.
    void addName(const QString &name);
    // The words of text the interface must not show.
    QStringList english(const QString &text) const;

private:
    QSet<QString> m_own, m_data, m_allowed;
};

// The faults of one shot, each a line naming the widget and what is wrong.
QStringList checkShot(const GalleryShot &shot, const GalleryWords &words);
