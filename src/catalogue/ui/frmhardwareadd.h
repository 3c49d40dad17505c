#pragma once

#include "characteristics.h"
#include "commandset.h"
#include "hardwarefields.h"
#include "shortgrid.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QString>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class TfrmUniversal;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStringListModel;
class QTabWidget;

// Shows a picture as large as it fits, proportions kept, centred; a left click is reported.
class HardwarePictureView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HardwarePictureView)

public:
    explicit HardwarePictureView(QWidget *parent = nullptr);
    void setImage(const QImage &image);
    QImage image() const { return m_image; }
    void clear() { setImage({}); }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_image;
};

// The item dialog of the catalogue: main data, technical characteristics and picture of one
// equipment item. It is made once and keeps its contents between uses; the catalogue window fills
// it, shows it and writes what it returns. It reads the database only for completions, free
// article codes and the stored picture.
class TfrmHardwareAdd final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmHardwareAdd)

public:
    explicit TfrmHardwareAdd(TfrmUniversal &db, QWidget *parent = nullptr);
    ~TfrmHardwareAdd() override;
    static TfrmHardwareAdd *shared(TfrmUniversal &db);

    int categoryNo() const { return m_categoryNo; }
    void setCategoryNo(int kind) { m_categoryNo = kind; }
    // Next number tried for a generated article code.
    int nextAutoId() const { return m_newAutoId; }
    void setNextAutoId(int id) { m_newAutoId = id; }
    // File-store name of the stored picture shown.
    QString storedPicture() const { return m_imagePathServer; }
    void setStoredPicture(const QString &name) { m_imagePathServer = name; }
    // Picture file chosen in this use; empty when removed.
    QString chosenPicture() const { return m_imagePathLocal; }
    // The picture was loaded or removed in this use.
    bool pictureChanged() const { return m_imageNeedUpdate; }

    // Shows the fields as stored: the purchase price and the discount are not recomputed from each other.
    void setFields(const HardwareFields &fields);
    HardwareFields fields() const;
    void setCharacteristics(const QList<Characteristic> &rows);
    QList<Characteristic> characteristics() const;

    // Empties article, name, manufacturer, prices, note and the characteristics, discount 0;
    // description, VAT, currency, date and the stored picture stay.
    void Clear();
    // A new item's date of the last price change: today, unless a date is set.
    void presetDate();

    // Puts a free article code into an empty "Артикул"; false when the field stays empty.
    bool generateArticle();
    // "Артикул" holds the code generated last, unchanged since.
    bool articleGenerated() const;

    int exec() override;

    static QString photoFilter() { return QStringLiteral("Фотографии (*.jpg *.gif *.bmp)"); }

    QAction *actAttrAdd = nullptr;
    QAction *actAttrDelete = nullptr;
    QAction *actPhotoSave = nullptr;
    QAction *actPhotoLoad = nullptr;
    QAction *actPhotoDelete = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TfrmUniversal &m_db;
    QTabWidget *PageControl = nullptr;
    QLineEdit *editName = nullptr;
    QLabel *lblArticle = nullptr;
    QLineEdit *editArticle = nullptr;
    QLineEdit *editDeveloper = nullptr;
    QPlainTextEdit *memoDetails = nullptr;
    QDoubleSpinBox *editPrice = nullptr;
    QComboBox *comboValuta = nullptr;
    QDoubleSpinBox *editPriceBuy = nullptr;
    QLabel *lblDiscount = nullptr;
    QDoubleSpinBox *spinDiscount = nullptr;
    QDoubleSpinBox *spinNds = nullptr;
    QCheckBox *chkUpdate = nullptr;
    QDateEdit *dateUpdate = nullptr;
    QPlainTextEdit *memoComment = nullptr;
    ShortGrid *gridAttributes = nullptr;
    HardwarePictureView *imageView = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnOk = nullptr;

    QWidget *buildMainPage();
    QWidget *buildAttributesPage();
    QWidget *buildPicturePage();
    void keepFirstLine(QLineEdit *edit);
    void priceChanged();
    void purchaseChanged();
    void updateDiscountLabel();
    void updateAttributeActions();
    void fillCompletions();
    void addCompletion(QStringListModel *model, const QString &text);
    void okClicked();
    void loadPhoto();
    void savePhoto();
    void deletePhoto();
    void showStoredPicture();

    GridModel<Characteristic> *m_attributes = nullptr;
    QStringListModel *m_articles = nullptr;
    QStringListModel *m_names = nullptr;
    QStringListModel *m_developers = nullptr;
    bool m_coupling = false; // one price change answers only once
    QString m_generatedArticle;
    int m_categoryNo = 0;
    int m_newAutoId = 1;
    QString m_imagePathServer;
    QString m_imagePathLocal;
    bool m_imageNeedUpdate = false;
    CommandSet m_commands;
};
