#pragma once

// The gallery of windows: every window and dialog of the program opened in turn on the demo
// database, offscreen, on a 1280×800 screen. scripts/gallery.sh writes a picture of each, the
// gallery test checks each against the basics a user notices (gallerychecks.h).

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class TfrmMain;

// The desktop the walk runs on: a 1280×800 screen at the device scale given, a Russian locale.
// Call before the application object is made; it replaces the platform with the offscreen one.
void useGalleryScreen(qreal scale);
// Leaves out the offscreen platform's notices of what it cannot do (raise a window, grab the
// keyboard), passing the rest to the handler in force; again after a test framework installed its own.
void quietOffscreenPlatform();
constexpr int GalleryScreenWidth = 1280;
constexpr int GalleryScreenHeight = 800;

// One window as the walk shows it.
struct GalleryShot
{
    QString name;  // file name: the order and a short Latin name, "05-catalogue"
    QString title; // what it is, in the program's words
    QPointer<QWidget> window;    // what is checked: a dialog, or a child window's frame
    QPointer<QWidget> picture;   // what is pictured: the dialog, or the main window around the child
    bool dialog = false;
};

using GalleryVisit = std::function<void(const GalleryShot &)>;

// Opens every window and dialog in turn on the main window (logged in, shown); each is visited
// while it shows, then closed. workDir takes the walk's own files (the small price list the import
// reads). Returns the steps that did not show what they should.
QStringList runGallery(TfrmMain &main, const QString &workDir, const GalleryVisit &visit);

// The title a desktop shows for a window: its own title with "[*]" resolved, and the
// application's display name appended when one is set and the title does not end with it.
QString shownTitle(const QWidget *window);
