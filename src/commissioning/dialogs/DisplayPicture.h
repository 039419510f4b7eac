#pragma once
// A drawing of the panel's display (the leading column and two seven-segment digits) with the
// segments it should light in their colour and the others dim, for the operator to compare
// with the panel itself.

#include <QWidget>

#include "commissioning/ExpectedDisplay.h"

namespace dln7w {

// Thread safety: owner (user-interface) thread only.
class DisplayPicture final : public QWidget {
    Q_OBJECT

  public:
    explicit DisplayPicture(QWidget* parent = nullptr);

    void Show(const ExpectedDisplay& expected);
    const ExpectedDisplay& Shown() const { return expected_; }

    QSize sizeHint() const override { return {240, 176}; }
    QSize minimumSizeHint() const override { return {120, 88}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ExpectedDisplay expected_;
};

}  // namespace dln7w
