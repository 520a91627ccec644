// What the rows show, looked at in pixels: the number reads as a number
// whatever script the line holds, bytes that did not decode, control
// characters and the line and paragraph separators show as hex boxes (one
// unit each), and rows are drawn to the right edge whatever characters they
// hold.
#include "editor/FormMain.h"
#include "tests/support/WindowFixture.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>

#include <memory>

using namespace rowsmith;

namespace {

using namespace windowtest;

std::unique_ptr<FormMain> formWith(const std::u16string& Line, int Offset = 0) {
    auto form = std::make_unique<FormMain>();
    form->StartUp(QString());
    form->resize(640, 240);
    lines(*form).Push(Line);
    selected(*form) = -1;
    form->hscData->setValue(Offset);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        qWarning("window not exposed");
    form->DrawLines();
    return form;
}

// Row 0 of the list area, from x = Left, Width pixels wide.
QImage row0(FormMain& Form, int Left, int Width) {
    const QImage image = surfaceOf(Form)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return image.copy(Left, surfaceOf(Form)->ToolBarHeight(), Width, surfaceOf(Form)->RowHeight());
}

int pixelsOf(const QImage& Image, QRgb Colour) {
    int count = 0;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            count += Image.pixel(x, y) == Colour;
    return count;
}

int numberWidth(const FormMain& Form) {
    return QFontMetrics(Form.font()).horizontalAdvance(QStringLiteral("0000000 :"));
}

const std::u16string kByteFF(1, u'\xDCFF'), kByte8F(1, u'\xDC8F'), kByte80(1, u'\xDC80');

} // namespace

class PaintingTest : public QObject {
    Q_OBJECT

private slots:
    void numberReadsAsANumber_data() {
        QTest::addColumn<QString>("line");
        QTest::newRow("Hebrew") << QStringLiteral("שלום עולם, זוהי שורה בעברית");
        QTest::newRow("Arabic") << QStringLiteral("مرحبا بالعالم، هذا سطر باللغة العربية");
        QTest::newRow("Syriac") << QStringLiteral("ܫܠܡܐ ܥܠܡܐ");
        QTest::newRow("undecodable byte, then Syriac")
            << QString::fromStdU16String(u";; " + kByte8F + u"\u0702");
        QTest::newRow("digits before Syriac") << QStringLiteral("12 ܫܠܡܐ");
    }
    void numberReadsAsANumber() {
        QFETCH(QString, line);
        auto plain = formWith(u"abc");
        auto other = formWith(line.toStdU16String());
        const int width = numberWidth(*plain);
        QCOMPARE(row0(*other, 0, width), row0(*plain, 0, width));
    }

    // A byte shows as a box in the link colour; the horizontal offset counts
    // it as one unit; different bytes look different.
    void bytesShowAsHex() {
        auto plain = formWith(u"ab cd");
        auto withByte = formWith(u"ab" + kByteFF + u"cd");
        const QRgb link = surfaceOf(*plain)->palette().color(QPalette::Active, QPalette::Link).rgb();
        const int left = numberWidth(*plain), width = surfaceOf(*plain)->ListWidth() - left;
        QCOMPARE(pixelsOf(row0(*plain, left, width), link), 0);
        QVERIFY(pixelsOf(row0(*withByte, left, width), link) > 10);
        QVERIFY(row0(*formWith(kByte80), left, width) != row0(*formWith(kByteFF), left, width));

        auto scrolled = formWith(kByteFF + u"abc", 1);
        QCOMPARE(row0(*scrolled, 0, surfaceOf(*plain)->ListWidth()),
                 row0(*formWith(u"abc"), 0, surfaceOf(*plain)->ListWidth()));
        auto byteScrolledTo = formWith(u"x" + kByteFF, 1);
        QCOMPARE(row0(*byteScrolledTo, 0, surfaceOf(*plain)->ListWidth()),
                 row0(*formWith(kByteFF), 0, surfaceOf(*plain)->ListWidth()));
        // Scrolled onto the low half of a pair, whose unit looks like a byte:
        // nothing shows for the half.
        for (const std::u16string pair : {u"\U0002000B", u"\U0001F480"}) {
            auto half = formWith(pair + u"abc", 1);
            QCOMPARE(row0(*half, 0, surfaceOf(*plain)->ListWidth()),
                     row0(*formWith(u"abc"), 0, surfaceOf(*plain)->ListWidth()));
        }
    }

    // A control character, C0 or C1, shows as the box of the byte of its
    // value, also a form feed and a NUL; a tab stays a blank; the line itself
    // is unchanged.
    void controlsShowAsHex() {
        auto plain = formWith(u"ab cd");
        const QRgb link = surfaceOf(*plain)->palette().color(QPalette::Active, QPalette::Link).rgb();
        const int left = numberWidth(*plain), width = surfaceOf(*plain)->ListWidth() - left;
        for (const char16_t c : {u'\x1B', u'\x85'}) {
            const std::u16string control(1, c), byte(1, char16_t(0xDC00 + c));
            auto form = formWith(u"ab" + control + u"cd");
            QCOMPARE(row0(*form, left, width), row0(*formWith(u"ab" + byte + u"cd"), left, width));
            QVERIFY(lines(*form).Element(0) == u"ab" + control + u"cd");
        }
        for (const char16_t c : {u'\0', u'\x0C', u'\x1F', u'\x7F', u'\x80', u'\x9F'}) {
            const std::u16string line = u"ab" + std::u16string(1, c) + u"cd";
            QVERIFY2(pixelsOf(row0(*formWith(line), left, width), link) > 10, qPrintable(QString::number(c)));
        }
        QVERIFY(row0(*formWith(std::u16string(1, u'\0')), left, width) !=
                row0(*formWith(std::u16string(1, u'\x7F')), left, width));
        QCOMPARE(pixelsOf(row0(*formWith(u"ab\tcd"), left, width), link), 0);
    }

    // The line and paragraph separators show as boxes with their code, and
    // the text after them is drawn: a text layout would end the line at the
    // first and draw the second as nothing.
    void separatorsShowAsHex() {
        auto plain = formWith(u"ab cd");
        const QRgb link = surfaceOf(*plain)->palette().color(QPalette::Active, QPalette::Link).rgb();
        const QRgb base = surfaceOf(*plain)->palette().color(QPalette::Active, QPalette::Base).rgb();
        const int left = numberWidth(*plain), width = surfaceOf(*plain)->ListWidth() - left;
        // The right end of what a row draws.
        const auto drawnTo = [&](const QImage& Row) {
            for (int x = Row.width() - 1; x >= 0; --x)
                for (int y = 0; y < Row.height(); ++y)
                    if (Row.pixel(x, y) != base)
                        return x;
            return -1;
        };
        for (const char16_t c : {u'\u2028', u'\u2029'}) {
            const std::u16string separator(1, c);
            const QImage row = row0(*formWith(u"abc" + separator + u"def"), left, width);
            const QImage cut = row0(*formWith(u"abc" + separator), left, width);
            QVERIFY2(pixelsOf(row, link) > 10, "no box");
            QCOMPARE(pixelsOf(row, link), pixelsOf(cut, link));
            QVERIFY2(drawnTo(row) > drawnTo(cut) + 5, "the text after the separator is not drawn");
            // Wider than a byte's box, as it holds four digits.
            QVERIFY(drawnTo(cut) >
                    drawnTo(row0(*formWith(u"abc" + std::u16string(1, u'\x1B')), left, width)));
        }
        QVERIFY(row0(*formWith(u"a\u2028b"), left, width) != row0(*formWith(u"a\u2029b"), left, width));
    }

    // Emoji draw from the colour emoji font: a family (joined by zero-width
    // joiners) as one picture, and a face in colour, although the window's
    // own fonts have a plain outline for it.
    void emojiDraw() {
        const std::u16string family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
        auto plain = formWith(u"ab");
        QTextLayout layout(QString::fromStdU16String(family), plain->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            QVERIFY2(run.rawFont().familyName().contains(QStringLiteral("Emoji")),
                     qPrintable(run.rawFont().familyName()));
            for (const quint32 g : run.glyphIndexes()) {
                QVERIFY(g != 0);
                ++glyphs;
            }
        }
        QCOMPARE(glyphs, 1);
        const int left = numberWidth(*plain), width = surfaceOf(*plain)->ListWidth() - left;
        QVERIFY(row0(*formWith(u"ab " + family + u" cd"), left, width) !=
                row0(*formWith(u"ab  cd"), left, width));
        const QImage face = row0(*formWith(u"ab \U0001F600 cd"), left, width);
        int coloured = 0;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x)
                coloured += QColor(face.pixel(x, y)).hsvSaturation() > 100;
        QVERIFY2(coloured > 20, qPrintable(QString::number(coloured)));
    }

    // Lines whose characters take far less room than their units: the row is
    // still drawn to its right edge.
    void rowsReachTheRightEdge_data() {
        QTest::addColumn<QString>("line");
        std::u16string zeroWidth(3000, u'\u200B'), marks, family, flags, stacked;
        zeroWidth += std::u16string(2000, u'x');
        for (int i = 0; i < 400; ++i) {
            marks += u"e\u0301\u0302\u0303\u0304\u0306\u0307\u0308\u030A\u030B\u030C\u0323\u0324\u0325\u0326"
                     u"\u0327";
            family += u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
            flags += u"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F";
        }
        QTest::newRow("zero-width characters first") << QString::fromStdU16String(zeroWidth);
        QTest::newRow("stacked combining marks") << QString::fromStdU16String(marks);
        QTest::newRow("emoji joined by zero-width joiners") << QString::fromStdU16String(family);
        QTest::newRow("tag-sequence flags") << QString::fromStdU16String(flags);
    }
    void rowsReachTheRightEdge() {
        QFETCH(QString, line);
        auto form = formWith(line.toStdU16String());
        const QRgb base = surfaceOf(*form)->palette().color(QPalette::Active, QPalette::Base).rgb();
        const int width = surfaceOf(*form)->ListWidth();
        const QImage edge = row0(*form, width - 40, 40);
        QVERIFY2(edge.width() * edge.height() - pixelsOf(edge, base) > 0, "the row ends short of the edge");
    }

    // A line of nothing but zero-width characters never fills its row; only
    // a bounded part of it is laid out, and the row shows its number.
    void rowThatNeverFills() {
        auto form = formWith(std::u16string(10'000'000, u'\u200B'));
        auto plain = formWith(u"");
        const int width = surfaceOf(*form)->ListWidth();
        QCOMPARE(row0(*form, 0, width), row0(*plain, 0, width));
    }
};

QTEST_MAIN(PaintingTest)
#include "view_painting_test.moc"
