// The curve node (save/load, refused nodes) and whole-curve copies (Copy/Paste).

#include "basics/keys.h"
#include "engine/curve.h"
#include "engine/curve_clipboard.h"
#include "basics/mouse_tracker.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <memory>

namespace
{
// A curve of kind `kind` with three main points: a saw segment, then a quadratic one.
void makeEdited(CV_CURVE& c, int kind)
{
    // Builds three main points (0, 3, 6): a saw from 0 with parameters 0.1 to 0.4, then a
    // quadratic from 3. The grids, isOn and dryWet are set to non-default values so a round trip
    // shows them.
    c.setKind(kind);
    c.initDefault();
    c.points.clear();
    const float xy[7][2] = {{0.0f, 0.1f}, {0.1f, 0.2f}, {0.3f, 0.4f}, {0.4f, 0.6f},
                            {0.6f, 0.7f}, {0.8f, 0.2f}, {1.0f, 0.9f}};
    for (auto& p : xy)
        c.points.push_back(CV_POINT{p[0], p[1]});
    c.points[0].segType = CV_SAW;
    c.points[0].prm[0] = 0.1f;
    c.points[0].prm[1] = 0.2f;
    c.points[0].prm[2] = 0.3f;
    c.points[0].prm[3] = 0.4f;
    c.points[3].segType = CV_QUADRATIC;
    c.xGrid = 8;
    c.yGrid = 12;
    c.isOn = true;
    c.dryWet = 0.25f;
    c.refresh();
}

// Comparisons are exact. segType is compared only on main points, because tangents store no type.
void expectSamePoints(const CV_CURVE& a, const CV_CURVE& b)
{
    ASSERT_EQ(a.points.size(), b.points.size());
    for (int i = 0; i < a.points.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.points[i].x, b.points[i].x);
        EXPECT_EQ(a.points[i].y, b.points[i].y);
        if (CV_CURVE::isMainPoint(i))
        {
            EXPECT_EQ(a.points[i].segType, b.points[i].segType);
        }
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(a.points[i].prm[k], b.points[i].prm[k]);
    }
}
} // namespace

TEST(CurveNode, SaveThenLoadRestoresTheCurveExactly)
{
    CV_CURVE a;
    makeEdited(a, curve_role::freq);
    juce::ValueTree node(KEYS::cv_mag);
    a.save(node, nullptr);

    // Properties and children are checked by position: IS_ON first, Y_GRID fifth, and child i
    // typed KEYS::pt[i].
    EXPECT_EQ((int)node[KEYS::size], 7);
    EXPECT_EQ(node.getPropertyName(0), KEYS::IS_ON);
    EXPECT_EQ(node.getPropertyName(4), KEYS::Y_GRID);
    EXPECT_EQ(node.getChild(3).getType(), KEYS::pt[3]);
    EXPECT_TRUE(node.getChild(0).hasProperty(KEYS::prm_3))
        << "periodic segments store their parameters";
    EXPECT_FALSE(node.getChild(3).hasProperty(KEYS::prm_0)) << "a quadratic segment stores none";
    EXPECT_FALSE(node.getChild(1).hasProperty(KEYS::seg_type)) << "tangents carry no type";

    // Through XML text, as hosts and preset files keep it.
    auto restored = juce::ValueTree::fromXml(node.toXmlString());
    CV_CURVE b;
    // b is given the same kind before loading, since a node of another kind is refused.
    b.setKind(curve_role::freq);
    b.initDefault();
    ASSERT_TRUE(b.load(restored));
    expectSamePoints(a, b);
    EXPECT_EQ(b.xGrid, 8);
    EXPECT_EQ(b.yGrid, 12);
    EXPECT_TRUE(b.isOn.load());
    EXPECT_FLOAT_EQ(b.dryWet.load(), 0.25f);
    // Identical points must give identical values, even in high quality.
    for (double x : {0.05, 0.35, 0.7})
        EXPECT_EQ(a.valueAt(x, true), b.valueAt(x, true));
}

TEST(CurveNode, SavingASmallerCurveKeepsOldChildrenThatLoadIgnores)
{
    CV_CURVE a;
    makeEdited(a, curve_role::phase);
    juce::ValueTree node(KEYS::cv_phase);
    a.save(node, nullptr);
    // The node first held 7 children. Resaving a 4-point curve leaves all 7, and load reads only
    // as many as size says.
    a.initDefault(); // 7 points again, but flat
    a.points.resize(4);
    a.points[3].x = 1.0f;
    a.refresh();
    a.save(node, nullptr);
    EXPECT_EQ(node.getNumChildren(), 7);

    CV_CURVE b;
    ASSERT_TRUE(b.load(node));
    EXPECT_EQ(b.points.size(), 4);
}

TEST(CurveNode, RefusedNodesLeaveThePointsAsTheyWere)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row
    {
        const char* name;
        std::function<void(juce::ValueTree&)> spoil;
    } rows[] = {
        {"size 3", [](juce::ValueTree& n) { n.setProperty(KEYS::size, 3, nullptr); }},
        {"size 128", [](juce::ValueTree& n) { n.setProperty(KEYS::size, 128, nullptr); }},
        {"size 5 is no whole list",
         [](juce::ValueTree& n) { n.setProperty(KEYS::size, 5, nullptr); }},
        {"size missing", [](juce::ValueTree& n) { n.removeProperty(KEYS::size, nullptr); }},
        {"size as text", [](juce::ValueTree& n) { n.setProperty(KEYS::size, "seven", nullptr); }},
        {"NaN x", [nan](juce::ValueTree& n) { n.getChild(2).setProperty(KEYS::X, nan, nullptr); }},
        {"infinite y",
         [inf](juce::ValueTree& n) { n.getChild(4).setProperty(KEYS::Y, inf, nullptr); }},
        {"y as text",
         [](juce::ValueTree& n) { n.getChild(4).setProperty(KEYS::Y, "high", nullptr); }},
        {"x beyond float",
         [](juce::ValueTree& n) { n.getChild(1).setProperty(KEYS::X, 1e300, nullptr); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CV_CURVE source;
        makeEdited(source, curve_role::phase);
        juce::ValueTree node(KEYS::cv_phase);
        source.save(node, nullptr);
        row.spoil(node);

        CV_CURVE target;
        // before is copied so the points can be compared after the refused load.
        const CV_CURVE before(target);
        EXPECT_FALSE(target.load(node));
        expectSamePoints(before, target);
        EXPECT_EQ(target.valueAt(0.2, false), before.valueAt(0.2, false));
        // The curve's own settings are still taken.
        EXPECT_FLOAT_EQ(target.dryWet.load(), 0.25f);
    }
}

TEST(CurveNode, NodeOfAnotherKindChangesNothing)
{
    CV_CURVE source;
    makeEdited(source, curve_role::freq);
    juce::ValueTree node(KEYS::cv_mag);
    source.save(node, nullptr);

    CV_CURVE phase;
    phase.isOn = false;
    // A cv_mag node is refused by this default-constructed curve. Unlike the refused points above,
    // isOn, dryWet and the 7 default points all stay as they were.
    EXPECT_FALSE(phase.load(node));
    EXPECT_FALSE(phase.isOn.load());
    EXPECT_FLOAT_EQ(phase.dryWet.load(), 1.0f);
    EXPECT_EQ(phase.points.size(), 7);
}

TEST(CurveNode, StoredValuesOutsideTheirRangesAreClamped)
{
    CV_CURVE source;
    makeEdited(source, curve_role::phase);
    juce::ValueTree node(KEYS::cv_phase);
    source.save(node, nullptr);
    // Segment types outside the range clamp to its ends: 99 becomes CV_STEP and -4 becomes
    // CV_BEZIER2. dryWet 7 clamps to 1, xGrid 1000 to 32, and the load still succeeds.
    node.getChild(0).setProperty(KEYS::seg_type, 99, nullptr);
    node.getChild(3).setProperty(KEYS::seg_type, -4, nullptr);
    node.setProperty(KEYS::DRY_WET, 7.0, nullptr);
    node.setProperty(KEYS::X_GRID, 1000, nullptr);
    node.getChild(2).removeProperty(KEYS::Y, nullptr);

    CV_CURVE c;
    ASSERT_TRUE(c.load(node));
    EXPECT_EQ(c.points[0].segType, CV_STEP);
    EXPECT_EQ(c.points[3].segType, CV_BEZIER2);
    EXPECT_FLOAT_EQ(c.dryWet.load(), 1.0f);
    EXPECT_EQ(c.xGrid, 32);
    EXPECT_EQ(c.points[2].y, 0.0f) << "a missing coordinate of a present point reads 0";
}

// Assignment copies the points and dryWet. The target keeps its kind, dryWetScale, dragState,
// onChange and modAmount.
TEST(CurveCopy, CopyTakesContentAndKeepsTheTargetsBindings)
{
    CV_CURVE source;
    makeEdited(source, curve_role::dyna);
    std::atomic<float> sourceScale{0.5f};
    MOUSE_TRACKER sourceTracker;
    source.dryWetScale = &sourceScale;
    source.dragState = &sourceTracker;
    source.modAmount = 0.3f;

    CV_CURVE target;
    target.setKind(curve_role::freq);
    target.initDefault();
    std::atomic<float> targetScale{1.0f};
    MOUSE_TRACKER targetTracker;
    int changes = 0;
    target.dryWetScale = &targetScale;
    target.dragState = &targetTracker;
    target.onChange = [&changes] { ++changes; };
    target.modAmount = 0.9f;

    target = source;
    expectSamePoints(source, target);
    EXPECT_EQ(target.kind, curve_role::freq);
    EXPECT_EQ(target.dryWetScale, &targetScale);
    EXPECT_EQ(target.dragState, &targetTracker);
    EXPECT_FLOAT_EQ(target.modAmount.load(), 0.9f);
    EXPECT_FLOAT_EQ(target.dryWet.load(), 0.25f);
    ASSERT_TRUE(target.onChange);
    target.onChange();
    EXPECT_EQ(changes, 1);
    // The cached evaluation must follow the copied points, not the target's old ones.
    EXPECT_EQ(target.valueAt(0.5, false), source.valueAt(0.5, false))
        << "caches follow the copied points";
}

TEST(CurveCopy, ClipboardPasteIsSafeEvenAfterTheSourceIsGone)
{
    CV_CURVE target;
    target.setKind(curve_role::shaper);
    target.initDefault();
    int changes = 0;
    target.onChange = [&changes] { ++changes; };

    // Never filled: the clipboard holds the default curve.
    pasteCurveFromClipboard(target);
    EXPECT_EQ(target.kind, curve_role::shaper);
    EXPECT_EQ(changes, 1) << "paste refreshes, so the target's tables follow";
    EXPECT_EQ(target.points.size(), 7);

    {
        // Another instance's curve, bound to that instance, copied and then destroyed.
        auto other = std::make_unique<CV_CURVE>();
        makeEdited(*other, curve_role::lfo1);
        auto scale = std::make_unique<std::atomic<float>>(0.5f);
        auto tracker = std::make_unique<MOUSE_TRACKER>();
        other->dryWetScale = scale.get();
        other->dragState = tracker.get();
        other->onChange = [] { FAIL() << "the source's callback must not travel"; };
        copyCurveToClipboard(*other);
    }
    EXPECT_EQ(curveClipboard().dryWetScale, nullptr);
    EXPECT_EQ(curveClipboard().dragState, nullptr);
    EXPECT_FALSE(curveClipboard().onChange);

    // Pasting brings the saw segment but no scale binding, so effectiveAmount works with
    // dryWetScale null.
    pasteCurveFromClipboard(target);
    EXPECT_EQ(target.points.size(), 7);
    EXPECT_EQ(target.points[0].segType, CV_SAW);
    EXPECT_EQ(target.kind, curve_role::shaper);
    EXPECT_EQ(target.dryWetScale, nullptr);
    EXPECT_GE(target.effectiveAmount(), 0.0f);
}
