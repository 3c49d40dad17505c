/*
 * Holds pieces of report-definition XML under short names and returns them as QStrings. The pieces
 * are of two kinds: whole report wrappers ("page", "linepage") whose %1 and %2 place markers are
 * filled with QString::arg, and band or memo fragments that carry no XML header and are meant to
 * be placed in those markers. "onetext" is a single title band whose memo text is itself the %1
 * marker. No state is kept beyond a table built on the first call.
 */
#include "fixtures.h"

#include <QHash>

// Templates of the report tests, kept apart from the test classes (moc does not read raw strings).
QString fixture(const char *name)
{
    // Built once, on the first call, as a function-local static; the values point at string
    // literals and are only decoded when returned. Entities appear in both named (&quot;, &lt;)
    // and numeric (&#34;, &#60;) forms, which an XML reader decodes alike, and &#13;&#10; puts a
    // line break inside the heading. "40,5" writes a decimal with a comma. The "%2.2n" and "%2.2d"
    // in some bands are display formats, not place markers: an arg() call made on a string after
    // such a band is in it would replace them, so these bands have to go in with the last arg()
    // call.
    static const QHash<QByteArray, const char *> texts = {

        {"detail",
         "<TfrxMasterData Name=\"Master\" Top=\"100\" Height=\"20\" Width=\"700\" DataSetName=\"Группы\" Child=\"Under\">"
         "<TfrxMemoView Name=\"Group\" Width=\"300\" Height=\"20\" Text=\"[Группы.&quot;Имя&quot;]\"/></TfrxMasterData>"
         "<TfrxChild Name=\"Under\" Top=\"500\" Height=\"10\" Width=\"700\">"
         "<TfrxMemoView Name=\"UnderText\" Width=\"300\" Height=\"10\" Text=\"после [Группы.&quot;Имя&quot;]\"/></TfrxChild>"
         "<TfrxDetailData Name=\"Detail\" Top=\"140\" Height=\"20\" Width=\"700\" DataSetName=\"Оборудование\">"
         "<TfrxMemoView Name=\"Item\" Width=\"300\" Height=\"20\" Text=\"[Line#]. [Оборудование.&quot;Наименование&quot;]\"/></TfrxDetailData>"
         "<TfrxFooter Name=\"DetailFooter\" Top=\"180\" Height=\"20\" Width=\"700\">"
         "<TfrxMemoView Name=\"DetailSum\" Width=\"300\" Height=\"20\" Text=\"[SUM(&lt;Оборудование.&quot;Итого&quot;&gt;,Detail)] [SUM(&lt;Оборудование.&quot;Итого&quot;&gt;)]\"/></TfrxFooter>"},

        {"linepage", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<TfrxReport><Variables><item Name=\" Параметры\"/><item Name=\"Номер\" Value=\"number\"/>"
                     "<item Name=\"Дата\" Value=\"date\"/><item Name=\"Компания\" Value=\"'ООО ''Ромашка'''\"/></Variables>"
                     "<TfrxReportPage Name=\"Page1\">%1</TfrxReportPage></TfrxReport>"},
        {"linefields",
         "<TfrxReportTitle Name=\"T\" Top=\"0\" Height=\"20\" Width=\"700\">"
         "<TfrxMemoView Name=\"Heads\" Width=\"700\" Height=\"20\" Text=\"[&lt;Проект.&quot;Описание&quot;&gt;] / "
         "[&lt;Проект.&quot;Срок оплаты&quot;&gt;] / [&lt;Менеджер.&quot;ФИО&quot;&gt;] / [&lt;Менеджер.&quot;email&quot;&gt;] / "
         "[&lt;Клиент.&quot;name_uri&quot;&gt;] [&lt;Клиент.&quot;inn&quot;&gt;] / [padegot(&lt;Клиент.&quot;user_fio&quot;&gt;)]\"/>"
         "</TfrxReportTitle>"
         "<TfrxMasterData Name=\"MasterData1\" Top=\"100\" Height=\"20\" Width=\"700\" DataSetName=\"Оборудование\">"
         "<TfrxMemoView Name=\"Line\" Width=\"700\" Height=\"20\" Text=\"[&lt;Оборудование.&quot;Номер строки&quot;&gt;]|"
         "[&lt;Оборудование.&quot;Наименование&quot;&gt;]|[&lt;Оборудование.&quot;Валюта по базе&quot;&gt;]|"
         "[&lt;Оборудование.&quot;Цена&quot;&gt;]|[&lt;Оборудование.&quot;Цена со скидкой&quot;&gt;]|"
         "[&lt;Оборудование.&quot;Итого&quot;&gt;]|[&lt;Оборудование.&quot;Профит&quot;&gt;]\"/>"
         "</TfrxMasterData>"
         "<TfrxReportSummary Name=\"S\" Top=\"200\" Height=\"40\" Width=\"700\">"
         "<TfrxMemoView Name=\"Sum\" Width=\"300\" Height=\"20\" Text=\"[SUM(&lt;Оборудование.&quot;Итого&quot;&gt;,MasterData1)]\"/>"
         "<TfrxMemoView Name=\"Words\" Top=\"20\" Width=\"700\" Height=\"20\" "
         "Text=\"[propis(SUM(&lt;Оборудование.&quot;Итого&quot;&gt;,MasterData1))][valuta('')]\"/>"
         "</TfrxReportSummary>"},
        {"onetext",
         "<TfrxReportTitle Name=\"Title\" Top=\"0\" Height=\"20\" Width=\"700\">"
         "<TfrxMemoView Name=\"T\" Width=\"700\" Height=\"20\" Text=\"%1\"/></TfrxReportTitle>"},
        {"varsband",
         "<TfrxReportTitle Name=\"T\" Top=\"0\" Height=\"20\" Width=\"700\">"
         "<TfrxMemoView Name=\"Vars\" Width=\"700\" Height=\"20\" Text=\"[Компания] № [Номер] от [longdate(&lt;Дата&gt;)]\"/>"
         "</TfrxReportTitle>"},
        {"page", "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n"
    "<TfrxReport Version=\"6.0\" ScriptLanguage=\"PascalScript\" %1>\n"
    "<Datasets><item DataSet=\"frxDBDataset1\" DataSetName=\"Оборудование\"/></Datasets>\n"
    "<Variables><item Name=\" Параметры\"/><item Name=\"Компания\" Value=\"'ООО Ромашка'\"/><item Name=\"Номер\" Value=\"number\"/></Variables>\n"
    "<TfrxDataPage Name=\"Data\" Height=\"1000\" Width=\"1000\"/>\n"
    "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\" LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">\n"
    "%2\n"
    "</TfrxReportPage>\n"
    "</TfrxReport>\n"},
        {"master", "<TfrxMasterData Name=\"MasterData1\" Top=\"120\" Height=\"20\" Width=\"718\" DataSet=\"frxDBDataset1\" DataSetName=\"Оборудование\">\n"
    "<TfrxMemoView Name=\"Num\" Width=\"30\" Height=\"20\" Text=\"[&#60;Оборудование.&#34;Номер строки&#34;&#62;]\"/>\n"
    "<TfrxMemoView Name=\"LineName\" Left=\"30\" Width=\"400\" Height=\"20\" Text=\"[Оборудование.&#34;Наименование&#34;]\"/>\n"
    "<TfrxMemoView Name=\"Total\" Left=\"430\" Width=\"120\" Height=\"20\" HAlign=\"haRight\" DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"%2.2n\" Text=\"[&#60;Оборудование.&#34;Итого&#34;&#62;]\"/>\n"
    "</TfrxMasterData>\n"},
        {"handwritten", "\n"
    "<TfrxReportTitle Name=\"Title\" Height=\"40,5\" Top=\"0\" Width=\"718\">\n"
    "<TfrxMemoView Name=\"Heading\" Width=\"718\" Height=\"40,5\" Font.Height=\"-20\" Font.Style=\"1\" Text=\"Предложение&#13;&#10;&#34;[Компания]&#34; &#60;1&#62;\"/>\n"
    "<TfrxBarcodeView Name=\"Code\" Left=\"600\" Width=\"100\" Height=\"30\" Text=\"123\" Rotation=\"90\"><Extra Value=\"kept\"/></TfrxBarcodeView>\n"
    "</TfrxReportTitle>\n"},
        {"pageheader", "\n"
    "<TfrxPageHeader Name=\"PageHeader1\" Top=\"0\" Height=\"30\" Width=\"718\">\n"
    "<TfrxMemoView Name=\"PageNo\" Width=\"200\" Height=\"20\" Text=\"Страница [Page#] из [TotalPages#]\"/>\n"
    "</TfrxPageHeader>\n"
    "<TfrxHeader Name=\"Header1\" Top=\"60\" Height=\"20\" Width=\"718\" ReprintOnNewPage=\"True\">\n"
    "<TfrxMemoView Name=\"ColumnTitle\" Width=\"400\" Height=\"20\" Text=\"Наименование\"/>\n"
    "</TfrxHeader>\n"},
        {"pagefooter", "<TfrxPageFooter Name=\"PageFooter1\" Top=\"400\" Height=\"20\" Width=\"718\">\n"
    "<TfrxMemoView Name=\"FooterNo\" Width=\"200\" Height=\"20\" Text=\"[Page#]\"/>\n"
    "</TfrxPageFooter>\n"},
        {"stretch", "\n"
    "<TfrxMasterData Name=\"MasterData1\" Top=\"120\" Height=\"40\" Width=\"718\" DataSetName=\"Оборудование\" Stretched=\"True\">\n"
    "<TfrxMemoView Name=\"LineName\" Width=\"300\" Height=\"20\" Text=\"[Оборудование.&#34;Наименование&#34;]\"/>\n"
    "<TfrxMemoView Name=\"Details\" Top=\"20\" Width=\"300\" Height=\"20\" StretchMode=\"smActualHeight\" Text=\"[Оборудование.&#34;Характеристики&#34;]\"/>\n"
    "<TfrxMemoView Name=\"Below\" Top=\"40\" Width=\"300\" Height=\"0\" Text=\"\"/>\n"
    "<TfrxMemoView Name=\"Side\" Left=\"300\" Width=\"100\" Height=\"40\" StretchMode=\"smMaxHeight\" Frame.Typ=\"15\" Text=\"x\"/>\n"
    "</TfrxMasterData>\n"},
        {"groupheader", "\n"
    "<TfrxGroupHeader Name=\"GroupHeader1\" Top=\"80\" Height=\"20\" Width=\"718\" Condition=\"&#60;Оборудование.&#34;Тип&#34;&#62;\">\n"
    "<TfrxMemoView Name=\"Group\" Width=\"300\" Height=\"20\" Text=\"[Оборудование.&#34;Тип&#34;]\"/>\n"
    "</TfrxGroupHeader>\n"},
        {"groupfooter", "\n"
    "<TfrxGroupFooter Name=\"GroupFooter1\" Top=\"200\" Height=\"20\" Width=\"718\">\n"
    "<TfrxMemoView Name=\"GroupSum\" Width=\"300\" Height=\"20\" Text=\"[SUM(&#60;Оборудование.&#34;Итого&#34;&#62;,MasterData1) #n%2.2n] / [COUNT(MasterData1)]\"/>\n"
    "</TfrxGroupFooter>\n"
    "<TfrxReportSummary Name=\"Summary\" Top=\"300\" Height=\"20\" Width=\"718\">\n"
    "<TfrxMemoView Name=\"Sum\" Width=\"300\" Height=\"20\" Text=\"[SUM(&#60;Оборудование.&#34;Итого&#34;&#62;,MasterData1)]\"/>\n"
    "<TfrxMemoView Name=\"Max\" Left=\"300\" Width=\"100\" Height=\"20\" Text=\"[MAX(&#60;Оборудование.&#34;Итого&#34;&#62;)] [AVG(&#60;Оборудование.&#34;Номер строки&#34;&#62;)] [MIN(&#60;Оборудование.&#34;Итого&#34;&#62;)]\"/>\n"
    "<TfrxMemoView Name=\"Literal\" Left=\"400\" Width=\"100\" Height=\"20\" AllowExpressions=\"False\" Text=\"[Компания] [Page#]\"/>\n"
    "<TfrxMemoView Name=\"Html\" Left=\"500\" Width=\"200\" Height=\"20\" AllowHTMLTags=\"True\" Text=\"&#60;b&#62;Итого&#60;/b&#62; м&#60;sup&#62;2&#60;/sup&#62; &#60;font color=&#34;#FF0000&#34;&#62;!&#60;/font&#62;\"/>\n"
    "</TfrxReportSummary>\n"},
        {"bad", "\n"
    "<TfrxMasterData Name=\"MasterData1\" Top=\"120\" Height=\"20\" Width=\"718\" DataSetName=\"Оборудование\">\n"
    "<TfrxMemoView Name=\"Bad\" Width=\"300\" Height=\"20\" Text=\"до [Оборудование.&#34;Нет такого&#34;] после\"/>\n"
    "</TfrxMasterData>\n"},
        {"vars", "\n"
    "<TfrxReportTitle Name=\"Title\" Top=\"0\" Height=\"20\" Width=\"718\">\n"
    "<TfrxMemoView Name=\"Vars\" Width=\"700\" Height=\"20\" Text=\"[Компания] № [Номер] [propis(1234)]\"/>\n"
    "<TfrxMemoView Name=\"Today\" Top=\"20\" Width=\"700\" Height=\"20\" Text=\"[Date #ddd.mm.yyyy] [2 #n%2.2d]\"/>\n"
    "</TfrxReportTitle>\n"},
    };
    // The name is wrapped in a QByteArray to match the keys. For an unknown name value() returns a
    // null pointer, and QString::fromUtf8 turns that into an empty string, so a misspelt name
    // yields an empty fixture rather than a crash. The literals hold Cyrillic names in UTF-8
    // source text, which is why they are decoded with fromUtf8.
    return QString::fromUtf8(texts.value(QByteArray(name)));
}
