// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace Platform {

// A progress bar with a caption: what the rename run and the date reader
// animate. The window, the console and tests each supply one.
class ProgressBar {
public:
    virtual ~ProgressBar() = default;
    virtual double Value() const = 0;
    virtual void SetValue(double value) = 0;
    virtual QString Text() const = 0;
    virtual void SetText(const QString &text) = 0;
    virtual double Maximum() const { return 100; }
};

// Keeps value and caption in memory and remembers every caption it showed.
class MemoryProgressBar : public ProgressBar {
public:
    double Value() const override { return m_value; }
    void SetValue(double value) override { m_value = value; }
    QString Text() const override { return m_text; }
    void SetText(const QString &text) override;

    const QStringList &Captions() const { return m_captions; }

private:
    double m_value = 0;
    QString m_text = QStringLiteral("Progress Bar");
    QStringList m_captions;
};

} // namespace Platform
