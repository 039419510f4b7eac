#pragma once
// A caption-less button drawn as one stroke of a seven-segment display.

#include <QAbstractButton>

namespace dln7w {

// The stroke lies along the tile's longer side; Tag is the segment number it sends.
class TSegmentTile : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)

  public:
    explicit TSegmentTile(QWidget* parent = nullptr);

    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    QSize sizeHint() const override { return {41, 9}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    int tag_ = 0;
    bool hovered_ = false;
};

}  // namespace dln7w
