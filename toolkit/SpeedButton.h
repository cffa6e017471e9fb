#pragma once

#include <QAbstractButton>

// A flat-caption push button drawn raised: it takes no focus and does not stay down. A "&" in
// the caption is not drawn but underlines the next character, the accelerator ("&&" draws one
// "&"); Alt with that character clicks the button while it is visible. The caption is drawn
// centred in the window font and cut off at both sides when it is too long.
class TSpeedButton : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSpeedButton)

public:
    explicit TSpeedButton(QWidget* parent = nullptr);

    // The caption as given, "&" markers included.
    QString Caption() const { return text(); }
    // Replaces the caption and repaints, only when the new one differs.
    void setCaption(const QString& caption);
    // The full hint text.
    QString Hint() const { return m_hint; }
    // Keeps the hint; the tooltip is its part before the first "|" (none when that is empty),
    // shown as plain text.
    void setHint(const QString& hint);

    // The character after the caption's first single "&", or a null character.
    QChar accelerator() const;
    // True when c is the caption's accelerator, letter case ignored.
    bool isAccelerator(QChar c) const;
    // Clicks the button when it is visible and c is its accelerator; true when it did.
    bool clickAccelerator(QChar c);

    // The macro buttons' design size, 49 × 17.
    QSize sizeHint() const override;

protected:
    // Shows the tooltip as plain text.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paintBevel(QPainter& painter) const;

    QString m_hint;
};
