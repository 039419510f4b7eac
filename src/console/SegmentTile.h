#pragma once
// A caption-less button drawn as one stroke of a seven-segment display.

#include <QAbstractButton>

namespace dln7w {

// The stroke lies along the tile's longer side; Segment is the segment number it sends.
class SegmentTile final : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(int segment READ Segment WRITE SetSegment)

  public:
    explicit SegmentTile(QWidget* parent = nullptr);

    int Segment() const { return segment_; }
    void SetSegment(int segment) { segment_ = segment; }

    QSize sizeHint() const override { return {41, 9}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    int segment_ = 0;
    bool hovered_ = false;
};

}  // namespace dln7w
