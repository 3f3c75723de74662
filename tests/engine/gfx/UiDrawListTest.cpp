/*
 * Builds small widget trees in a test scene, turns them into a UiDrawList and checks the resulting
 * quads, colours, batches and their order. The fixture sets up a menu with one button and its
 * label; a test changes that tree or adds to it, calls Build, then looks up what a GameObject
 * produced with Find or reads the raw vertices and batches. Passing a null font to Build leaves
 * text out, so tests that are not about text need no font file. The last test exercises Font
 * directly, without an engine.
 */
#include "EngineFixture.h"

#include "engine/gfx/Font.h"
#include "engine/gfx/UiDrawList.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIElement.h"

using namespace engine;

namespace {

// A world-space menu 2 m ahead: one 0.4 x 0.1 m button with a label.
class UiDrawListTest : public shamble_test::EngineTest {
protected:
    UiDrawListTest() {
        std::string error;
        font = Font::Load(Font::DefaultPath(), error);
        menu = Make("Menu");
        menu->transform().SetPosition({0, 1, 2});
        element = menu->AddComponent<UIElement>();
        button = Make("Start", menu);
        button->transform().SetLocalPosition({0.1f, 0, 0});
        button->AddComponent<RectTransform>()->size = {0.4f, 0.1f};
        button->AddComponent<Button>();
        label = Make("Label", button);
        label->AddComponent<RectTransform>()->size = {0.4f, 0.1f};
        text = label->AddComponent<Text>();
        text->text = "Start";
        text->fontSize = 0;  // set per test: world units per em
        text->color = Color(1, 0.5f, 0, 1);
    }

    UiDrawList list;
    // Null if the default font fails to load; the test that draws text asserts on it first, the
    // others pass nullptr to Build.
    std::unique_ptr<Font> font;
    GameObject* menu;
    UIElement* element;
    GameObject* button;
    GameObject* label;
    Text* text;
};

TEST_F(UiDrawListTest, PlateAndLabelSitWhereTheSceneAndRectanglePutThem) {
    ASSERT_NE(font, nullptr) << "the default font is missing: " << Font::DefaultPath();
    text->fontSize = 1;  // drawn at 1 unit per em; the label's object is scaled down
    label->transform().SetLocalScale({0.05f, 0.05f, 1});
    list.Build(engine(), font.get());

    const auto* plate = list.Find(button);
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->quads, 1);
    // Menu x 0 plus the button's local 0.1 puts the centre at 0.1; half the 0.4 width either side
    // gives -0.1 to 0.3. In y, 1 plus or minus 0.05.
    EXPECT_NEAR(plate->min.x, -0.1f, 1e-5f);
    EXPECT_NEAR(plate->max.x, 0.3f, 1e-5f);
    EXPECT_NEAR(plate->min.y, 0.95f, 1e-5f);
    EXPECT_NEAR(plate->max.y, 1.05f, 1e-5f);
    EXPECT_NEAR(plate->min.z, 2.0f, 1e-5f);
    EXPECT_EQ(plate->color, UiDrawList::kButtonPlate);

    const auto* glyphs = list.Find(label);
    ASSERT_NE(glyphs, nullptr);
    // One quad for each letter of "Start".
    EXPECT_EQ(glyphs->quads, 5);
    EXPECT_EQ(glyphs->color, text->color);
    // Centred on the plate, inside it, and drawn after it (on top).
    EXPECT_NEAR((glyphs->min.x + glyphs->max.x) / 2, 0.1f, 0.01f);
    EXPECT_GT(glyphs->min.x, plate->min.x);
    EXPECT_LT(glyphs->max.x, plate->max.x);
    EXPECT_GT(glyphs->min.y, plate->min.y);
    EXPECT_LT(glyphs->max.y, plate->max.y);
    // Both pointers lie in the items() array, so subtracting its start gives their places in draw
    // order.
    EXPECT_LT(plate - list.items().data(), glyphs - list.items().data());
    ASSERT_EQ(list.batches().size(), 2u);
    EXPECT_EQ(list.batches()[1].texture, UiDrawList::Texture::Font);
    // A quad is two triangles of three vertices, with no sharing: 5 glyphs make 30 vertices.
    EXPECT_EQ(list.batches()[1].count, 5 * 6);
}

TEST_F(UiDrawListTest, MenuFadesMultiplyAndHiddenOrSwitchedOffWidgetsAreNotDrawn) {
    element->alpha = 0.5f;
    list.Build(engine(), nullptr);
    ASSERT_NE(list.Find(button), nullptr);
    EXPECT_FLOAT_EQ(list.Find(button)->color.a, UiDrawList::kButtonPlate.a * 0.5f);
    EXPECT_EQ(list.Find(label), nullptr) << "no font, no text";

    element->alpha = 0;
    // Build starts the list over, so the plate from the previous call must be gone too.
    list.Build(engine(), nullptr);
    EXPECT_TRUE(list.vertices().empty());

    element->alpha = 1;
    button->GetComponent<Button>()->SetEnabled(false);
    list.Build(engine(), nullptr);
    EXPECT_EQ(list.Find(button), nullptr);

    // Switched back on first, so that only the inactive menu can account for the empty list.
    button->GetComponent<Button>()->SetEnabled(true);
    menu->SetActive(false);
    list.Build(engine(), nullptr);
    EXPECT_TRUE(list.vertices().empty());
}

TEST_F(UiDrawListTest, SliderAndImageFillFromTheLeft) {
    auto* bar = Make("Bar", menu);
    bar->AddComponent<RectTransform>()->size = {1.0f, 0.1f};
    auto* slider = bar->AddComponent<Slider>();
    slider->SetRange(0, 200);
    // 50 in the range 0 to 200 is a fill of one quarter.
    slider->SetValue(50);
    auto* picture = Make("Picture", menu);
    picture->AddComponent<RectTransform>()->size = {2.0f, 1.0f};
    auto* image = picture->AddComponent<Image>();
    image->fillAmount = 0.75f;
    image->color = Color(0, 1, 0, 1);
    list.Build(engine(), nullptr);

    const auto* s = list.Find(bar);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->quads, 2);
    // The fill is the last six vertices of the bar: a quarter of the inner width.
    const UiVertex* fill = nullptr;
    // Steps one quad (six vertices) at a time and tests its first vertex; corners 0 and 1 of the
    // quad found are its left and right ends.
    for (const auto& b : list.batches())
        for (int i = b.first; i < b.first + b.count; i += 6)
            if (list.vertices()[i].color == UiDrawList::kSliderFill) fill = &list.vertices()[i];
    ASSERT_NE(fill, nullptr);
    const float inset = 0.01f;
    EXPECT_NEAR(fill[0].position.x, -0.5f + inset, 1e-5f);
    // The inner width is 1 - 0.02 = 0.98, a quarter of it 0.245, so the fill ends at -0.49 + 0.245
    // = -0.245.
    EXPECT_NEAR(fill[1].position.x, -0.5f + inset + (1.0f - 2 * inset) * 0.25f, 1e-5f);

    const auto* p = list.Find(picture);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->min.x, -1.0f, 1e-5f);
    // The full picture spans -1 to 1; three quarters of its width of 2 is 1.5, which ends at 0.5.
    EXPECT_NEAR(p->max.x, 0.5f, 1e-5f);
    EXPECT_EQ(p->color, image->color);
}

TEST_F(UiDrawListTest, ScreenSpaceWidgetsComeAfterTheWorldInPixels) {
    auto* hud = Make("Bars");
    hud->AddComponent<Canvas>()->renderMode = CanvasRenderMode::ScreenSpace;
    auto* bar = Make("HoverBar", hud);
    bar->transform().SetPosition({640, 360, 0});
    bar->AddComponent<RectTransform>()->size = {80, 8};
    bar->AddComponent<Image>();
    list.Build(engine(), nullptr);

    // The fixture's button plate makes the world batch and the bar the screen one; without a font
    // the label adds none.
    ASSERT_EQ(list.batches().size(), 2u);
    EXPECT_FALSE(list.batches()[0].screenSpace);
    EXPECT_TRUE(list.batches()[1].screenSpace);
    const auto* b = list.Find(bar);
    ASSERT_NE(b, nullptr);
    // In pixels: 640 - 80 / 2 = 600 on the left, and 360 + 8 / 2 = 364 for the largest y.
    EXPECT_NEAR(b->min.x, 600, 1e-3f);
    EXPECT_NEAR(b->max.y, 364, 1e-3f);
}

TEST(FontTest, LayoutMeasuresLinesAndRefusesFilesThatAreNotFonts) {
    std::string error;
    auto font = Font::Load(Font::DefaultPath(), error);
    ASSERT_NE(font, nullptr) << error;
    std::vector<Font::Glyph> glyphs;
    const Vec2 one = font->Layout("Wave 1", glyphs);
    EXPECT_EQ(glyphs.size(), 6u) << "a space is a glyph too";
    EXPECT_FLOAT_EQ(one.y, 1);
    // Emptied so that front() and back() below can only be glyphs of the two-line text.
    glyphs.clear();
    const Vec2 two = font->Layout("Wave\n1", glyphs);
    EXPECT_FLOAT_EQ(two.y, 2);
    // The width is that of the longest line, here "Wave", which is shorter than "Wave 1".
    EXPECT_LT(two.x, one.x);
    EXPECT_LT(glyphs.back().max.y, glyphs.front().min.y) << "the second line sits below the first";
    // The byte 0xff never occurs in valid UTF-8, so it stands for no character.
    EXPECT_EQ(font->Measure("\xff").x, font->Measure("?").x) << "unknown characters draw as '?'";

    // One path that does not exist and one text file that is no font: both must give null and an
    // error naming the path.
    for (const char* bad : {"/nonexistent/font.ttf", "/etc/passwd"}) {
        error.clear();
        EXPECT_EQ(Font::Load(bad, error), nullptr);
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
}

}  // namespace
