// The gallery: every window and dialog of the program on the demo database, one picture each,
// and an index.html that shows them side by side. scripts/gallery.sh runs it against a throwaway
// server: desk_gallery [--scale N] OUTDIR.
#include "celltips.h"
#include "frmmain.h"
#include "gallery.h"
#include "gallerychecks.h"
#include "guiservices.h"
#include "keyboard.h"
#include "program.h"
#include "session.h"
#include "testdb.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// The picture with a title bar drawn over it, as the desktop would show the title.
QImage picture(const GalleryShot &shot)
{
    QWidget *w = shot.picture;
    const QPixmap grab = w->grab();
    if (!w->isWindow() || qobject_cast<const QMenu *>(w))
        return grab.toImage();
    // The grab is in device pixels, so the device pixel ratio converts between its size and the
    // logical coordinates used for painting.
    const qreal dpr = grab.devicePixelRatio();
    QFont font = QApplication::font();
    font.setBold(true);
    // Bar height is in logical pixels: bold font height plus 12. For a font height of 17 the bar
    // is 29, and at ratio 2 the image gains 58 device rows.
    const int bar = QFontMetrics(font).height() + 12;
    QImage out(QSize(grab.width(), grab.height() + int(bar * dpr)), QImage::Format_ARGB32_Premultiplied);
    // With the ratio set on the image, the painter below works in logical units, matching the bar
    // and title rectangle.
    out.setDevicePixelRatio(dpr);
    out.fill(QColor(60, 64, 72));
    QPainter p(&out);
    p.setFont(font);
    p.setPen(Qt::white);
    // The title area is inset 8 logical pixels on each side. The elision width leaves a further
    // 80, so long titles are shortened in the middle.
    const QRectF titleRect(8, 0, grab.width() / dpr - 16, bar);
    p.drawText(titleRect, Qt::AlignVCenter | Qt::AlignHCenter,
               QFontMetrics(font).elidedText(shownTitle(w), Qt::ElideMiddle, int(titleRect.width()) - 80));
    // The window's own picture goes below the bar, at the bar's logical height.
    p.drawPixmap(QPointF(0, bar), grab);
    return out;
}


} // namespace

int main(int argc, char *argv[])
{
    qreal scale = 1;
    QString out;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--scale") && i + 1 < argc)
            scale = QString::fromLocal8Bit(argv[++i]).toDouble();
        else
            out = a;
    }
    // Exit code 2 marks a usage error, and 1 a failure of the demo database or the word lists.
    if (out.isEmpty() || scale <= 0) {
        QTextStream(stderr) << "usage: desk_gallery [--scale N] OUTDIR" << Qt::endl;
        return 2;
    }
    // Settings of a user of its own: nothing of the person running it is read or changed.
    QTemporaryDir home;
    // Set before the application exists, so settings and data paths resolve inside the temporary
    // home, which is removed when `home` goes out of scope.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    // Has to come before the application object, which it configures for the offscreen screen.
    useGalleryScreen(scale);
    QApplication app(argc, argv);
    prepareApplication();
    QDir().mkpath(out);

    TestDatabase t;
    if (!t.isReady() || !t.loadScript(QStringLiteral("db/demo.sql"))) {
        QTextStream(stderr) << "demo database: " << t.error() << Qt::endl;
        return 1;
    }
    GalleryWords words;
    QString error;
    if (!words.load(TestDatabase::sourcePath(QString()), TestDatabase::sourcePath(QStringLiteral("tests/desk/gallery_words.txt")),
                    &error)) {
        QTextStream(stderr) << error << Qt::endl;
        return 1;
    }
    // The logon user name and both home paths are added to the words the checks take into account.
    words.addName(t.params().User_Name);
    words.addData(home.path());
    words.addData(QDir::homePath());

    installGuiServices();
    KeyboardHelper keyboard;
    CellTips cellTips;
    TfrmMain main(t.db());
    installGuiServices(&main);
    main.setStartLogon(t.params(), t.params().User_Name);
    main.show();
    QTextStream log(stdout);
    QString index;
    int faults = 0;
    // The walk's own files go under the temporary home, not the real one.
    const QString work = QDir(home.path()).filePath(QStringLiteral("Документы"));
    QDir().mkpath(work);
    // Each visited shot is saved as a picture, checked, and logged with its findings. It is then
    // appended to the index as a figure whose caption lists the findings in red.
    const QStringList problems = runGallery(main, work, [&](const GalleryShot &shot) {
        const QString file = shot.name + QStringLiteral(".png");
        if (!picture(shot).save(QDir(out).filePath(file)))
            QTextStream(stderr) << "cannot write " << QDir(out).filePath(file) << Qt::endl;
        const QStringList found = checkShot(shot, words);
        // Findings are summed across all shots for the closing summary line.
        faults += int(found.size());
        log << file << Qt::endl;
        for (const QString &f : found)
            log << "  " << f << Qt::endl;
        index += QStringLiteral("<figure><a href=\"%1\"><img src=\"%1\" loading=\"lazy\"></a><figcaption>%2 <small>%3</small>%4"
                                "</figcaption></figure>\n")
                     .arg(file, shot.title.toHtmlEscaped(), shot.name,
                          found.isEmpty() ? QString()
                                          : QStringLiteral("<ul><li>") + found.join(QStringLiteral("<li>")).toHtmlEscaped()
                                  + QStringLiteral("</ul>"));
    });
    // Steps of the walk that did not show what they should are logged after all shots.
    for (const QString &p : problems)
        log << "walk: " << p << Qt::endl;
    // `QSaveFile` writes the index in full only on `commit`; if opening fails, no index is written
    // and nothing is reported.
    QSaveFile html(QDir(out).filePath(QStringLiteral("index.html")));
    if (html.open(QIODevice::WriteOnly)) {
        html.write(QStringLiteral("<!doctype html><meta charset=\"utf-8\"><title>Сольвера: окна (масштаб %1)</title>\n"
                                  "<style>body{font:14px sans-serif;background:#eee;margin:16px}"
                                  "main{display:grid;grid-template-columns:repeat(auto-fill,minmax(420px,1fr));gap:16px}"
                                  "figure{margin:0;background:#fff;padding:8px;box-shadow:0 1px 3px #0003}"
                                  "img{width:100%;height:auto}li{color:#a00}</style>\n"
                                  "<h1>Окна программы, масштаб %1</h1><main>\n%2</main>\n")
                       .arg(scale)
                       .arg(index)
                       .toUtf8());
        html.commit();
    }
    log << QDir(out).filePath(QStringLiteral("index.html")) << ": " << faults << " finding(s), " << problems.size()
        << " problem(s) of the walk" << Qt::endl;
    main.close();
    // Returns 0 even when there are findings or problems of the walk; those are only reported in
    // the log.
    return 0;
}
