#pragma once
// The elements that flow down the pages: paragraphs, spacers, tables and
// groups kept together. Coordinates are points from the page's top left.
#include <cairo.h>

#include <memory>
#include <vector>

namespace pelora {

class Flowable;
using Story = std::vector<std::unique_ptr<Flowable>>;

class Flowable {
public:
    virtual ~Flowable() = default;

    virtual double space_before() const { return 0; }
    virtual double space_after() const { return 0; }
    // The width the element takes when `available` is offered; narrower
    // elements are centred, wider ones (the 160 mm tables) too.
    virtual double width(double available) const { return available; }
    // Lays the element out `width` wide and returns its height.
    virtual double wrap(double width) = 0;
    // Splits a wrapped element into a first part at most `height` tall and the
    // rest. Empty when no part fits or the element cannot be split; the element
    // is used up when the result is not empty.
    virtual Story split(double /*height*/) { return {}; }
    virtual void draw(cairo_t* cr, double x, double y) const = 0;

    // A spacer adds exactly its height and is dropped when it ends a page.
    virtual bool is_spacer() const { return false; }
    // Children that move to the next page together when they do not fit.
    virtual Story* kept_together() { return nullptr; }
};

class Spacer final : public Flowable {
public:
    explicit Spacer(double height) : height_(height) {}
    double wrap(double) override { return height_; }
    void draw(cairo_t*, double, double) const override {}
    bool is_spacer() const override { return true; }

private:
    double height_;
};

class KeepTogether final : public Flowable {
public:
    explicit KeepTogether(Story children) : children_(std::move(children)) {}
    double space_before() const override { return children_.empty() ? 0 : children_.front()->space_before(); }
    double space_after() const override { return children_.empty() ? 0 : children_.back()->space_after(); }
    // The children's heights with the larger of two neighbouring spaces between them.
    double wrap(double width) override {
        double height = 0;
        for (std::size_t i = 0; i < children_.size(); ++i) {
            if (i > 0) height += std::max(children_[i - 1]->space_after(), children_[i]->space_before());
            height += children_[i]->wrap(children_[i]->width(width));
        }
        return height;
    }
    void draw(cairo_t*, double, double) const override {}
    Story* kept_together() override { return &children_; }

private:
    Story children_;
};

}  // namespace pelora
