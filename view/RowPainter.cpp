#include "view/RowPainter.h"

#include "lines/Utf16.h"
#include "view/ShownText.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace rowsmith {

namespace {

const QString kNumberCharacters = QStringLiteral("0123456789 :");

// Characters that are never seen and join nothing: left out of what is laid
// out, so that a long run of them costs no shaping.
bool isInvisible(char16_t U) {
    return U == 0x200B || U == 0x2060 || U == 0xFEFF;
}

// Lays out Text as one line, left to right, never wrapped.
std::unique_ptr<QTextLayout> layOut(std::u16string_view Text, const QFont& Font, qreal& Width) {
    QString text;
    text.reserve(static_cast<qsizetype>(Text.size()));
    for (const char16_t u : Text)
        if (!isInvisible(u))
            text.append(QChar(u));
    auto layout = std::make_unique<QTextLayout>(text, Font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    Width = line.isValid() ? line.horizontalAdvance() : 0;
    return layout;
}

// The first Count units of Text, a surrogate pair at the cut kept whole.
std::u16string_view cut(std::u16string_view Text, std::size_t Count) {
    if (Count >= Text.size())
        return Text;
    if (Count > 0 && utf16::IsHighSurrogate(Text[Count - 1]) && utf16::IsLowSurrogate(Text[Count]))
        ++Count;
    return Text.substr(0, Count);
}

// True for a unit that takes at least the room of the narrowest printable
// ASCII character: printable ASCII and Latin-1 (but the soft hyphen), and the
// CJK, kana and Hangul blocks (but their combining marks). A row of such
// units is full once their count times that room fills it, so it needs no
// measuring before it is drawn.
bool isPlain(char16_t U) {
    if (U < 0x20)
        return false;
    if (U < 0x7F)
        return true;
    if (U < 0xA0)
        return false;
    if (U <= 0xFF)
        return U != 0xAD;
    if (U >= 0x3000 && U <= 0x9FFF)
        return !(U >= 0x302A && U <= 0x302F) && U != 0x3099 && U != 0x309A;
    return (U >= 0xAC00 && U <= 0xD7A3) || (U >= 0xF900 && U <= 0xFAFF) || (U >= 0xFF01 && U <= 0xFF9F);
}

// The colour emoji font the package recommends. The fonts a line falls back
// on are drawn in the style of the window's font, which makes a colour emoji
// grey; runs of emoji are therefore drawn with this font first.
const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");

// The code point at I (a surrogate pair read whole); Next is set past it.
char32_t codePointAt(std::u16string_view Text, std::size_t I, std::size_t& Next) {
    const char16_t u = Text[I];
    if (utf16::IsHighSurrogate(u) && I + 1 < Text.size() && utf16::IsLowSurrogate(Text[I + 1])) {
        Next = I + 2;
        return utf16::CombinePair(u, Text[I + 1]);
    }
    Next = I + 1;
    return u;
}

// Pictographs, and the symbols and dingbats that show as emoji.
bool isEmoji(char32_t C) {
    return (C >= 0x1F000 && C <= 0x1FAFF) || (C >= 0x2600 && C <= 0x27BF);
}

// What joins emoji into one (a family), or picks or changes their look.
bool isEmojiJoiner(char32_t C) {
    return C == 0x200D || C == 0xFE0F || C == 0x20E3 || (C >= 0xE0020 && C <= 0xE007F);
}

// The end of the run of emoji (and their joiners) that starts at At, or At
// when no emoji starts there.
std::size_t emojiRunEnd(std::u16string_view Text, std::size_t At, std::size_t End) {
    std::size_t next = At;
    if (At >= End || !isEmoji(codePointAt(Text, At, next)))
        return At;
    std::size_t i = next;
    while (i < End) {
        const char32_t c = codePointAt(Text, i, next);
        if (!isEmoji(c) && !isEmojiJoiner(c))
            break;
        i = next;
    }
    return std::min(i, End);
}

// The first place in [At, End) where an emoji starts, or End.
std::size_t nextEmoji(std::u16string_view Text, std::size_t At, std::size_t End) {
    std::size_t next = At;
    for (std::size_t i = At; i < End; i = next)
        if (isEmoji(codePointAt(Text, i, next)))
            return i;
    return End;
}

} // namespace

RowPainter::RowPainter(QPainter& Painter, const QFont& Font, qreal NarrowestAdvance)
    : m_painter(Painter), m_font(Font), m_metrics(Font), m_emojiFont(Font), m_boxes(Font),
      m_narrowest(std::max<qreal>(NarrowestAdvance, 1)) {
    m_emojiFont.setFamilies(QStringList{kEmojiFamily} + m_font.families());
    m_ascent = m_metrics.ascent();
    m_height = m_metrics.height();
    m_numberFont = QRawFont::fromFont(m_font);
    if (m_numberFont.isValid()) {
        m_numberGlyphs = m_numberFont.glyphIndexesForString(kNumberCharacters);
        m_numberAdvances = m_numberFont.advancesForGlyphIndexes(m_numberGlyphs);
        if (m_numberGlyphs.size() != kNumberCharacters.size() || m_numberGlyphs.contains(0))
            m_numberFont = QRawFont();
    }
}

qreal RowPainter::drawNumber(std::u16string_view Number, qreal Baseline) {
    // Digits, blanks and the colon, straight from the window's font: no
    // shaping, and nothing of the line's script can reach them.
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(static_cast<qsizetype>(Number.size()));
    positions.reserve(static_cast<qsizetype>(Number.size()));
    qreal x = 0;
    for (const char16_t u : Number) {
        const qsizetype k = kNumberCharacters.indexOf(QChar(u));
        if (k < 0 || !m_numberFont.isValid()) {
            // Not a character of a number: shaped as any text is.
            const QString text = QString::fromUtf16(Number.data(), static_cast<qsizetype>(Number.size()));
            m_painter.drawText(QPointF(0, Baseline), text);
            return m_metrics.horizontalAdvance(text);
        }
        glyphs.append(m_numberGlyphs[k]);
        positions.append(QPointF(x, 0));
        x += m_numberAdvances[k].x();
    }
    QGlyphRun run;
    run.setRawFont(m_numberFont);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    m_painter.drawGlyphRun(QPointF(0, Baseline), run);
    return x;
}

void RowPainter::Draw(int Top, std::u16string_view Number, std::u16string_view Text, const QColor& TextColour,
                      const QColor& BoxColour, int Right) {
    const qreal baseline = Top + m_ascent;
    m_painter.setPen(TextColour);
    qreal x = drawNumber(Number, baseline);
    Text = Text.substr(0, std::min(Text.size(), kMaxUnits));

    // The row is drawn a run at a time until it is full. The part past the
    // right edge lies under the vertical scroll bar; a little room to spare
    // there keeps a character cut off at the end out of sight.
    const qreal end = Right + 2 * m_height;
    std::size_t at = 0;
    while (at < Text.size() && x < end) {
        if (const int code = showntext::BoxedCode(Text, at); code >= 0) {
            m_boxes.Draw(m_painter, code, x, Top, m_height, BoxColour);
            x += m_boxes.Width(code);
            ++at;
            continue;
        }
        std::size_t runEnd = at + 1;
        while (runEnd < Text.size() && showntext::BoxedCode(Text, runEnd) < 0)
            ++runEnd;
        // Emoji are a run of their own, in the emoji font.
        const std::size_t emojiEnd = emojiRunEnd(Text, at, runEnd);
        const bool emoji = emojiEnd > at;
        runEnd = emoji ? emojiEnd : nextEmoji(Text, at, runEnd);
        const QFont& font = emoji ? m_emojiFont : m_font;
        const std::u16string_view run = Text.substr(at, runEnd - at);

        // A guess of how many units fill the rest of the row. Units that each
        // take at least the narrowest room fill it as guessed: drawn at once.
        std::size_t count = static_cast<std::size_t>(std::ceil((end - x) / m_narrowest)) + 16;
        std::u16string_view part = cut(run, count);
        m_painter.setPen(TextColour);
        // The last run's width is not needed; nor is that of a guess that fills the row.
        const bool last = runEnd == Text.size();
        if ((last || part.size() < run.size()) && std::all_of(part.begin(), part.end(), isPlain)) {
            m_painter.drawText(QPointF(x, baseline),
                               QString::fromUtf16(part.data(), static_cast<qsizetype>(part.size())));
            return;
        }
        // Otherwise lay out the guess, and more while it does not fill the
        // row: characters can take no room at all.
        qreal width = 0;
        std::unique_ptr<QTextLayout> layout = layOut(part, font, width);
        while (x + width < end && part.size() < run.size()) {
            // As many more as the room taken so far says, and a little over.
            const qreal scale = (end - x) / std::max<qreal>(width, 1) * 1.15;
            count = std::max(count + 16, static_cast<std::size_t>(std::min<qreal>(
                                             static_cast<qreal>(count) * scale + 16, kMaxUnits)));
            part = cut(run, count);
            layout = layOut(part, font, width);
        }
        // Text is placed on the primary font's baseline, whatever the fonts a
        // line falls back on.
        if (layout->lineCount() > 0)
            layout->draw(&m_painter, QPointF(x, baseline - layout->lineAt(0).ascent()));
        x += width;
        at += part.size();
    }
}

} // namespace rowsmith
