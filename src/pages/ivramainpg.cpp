// The home page: members and construction, the arrangement when it is
// shown, the button states and the intro frames. The layers are in
// ivramainpg_anim.cpp.
#include "pages/ivramainpg.h"

#include <cstdio>

#include "base/osutil.h"
#include "bitfield.h"
#include "cfgsetting.h"
#include "cfgvalve.h"
#include "datalog.h"
#include "images.h"
#include "lighting.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/myscrnman.h"
#include "pour.h"
#include "secureuser.h"
#include "so.h"
#include "ssman.h"

namespace {

// The order matters: the constructor tests kind <= IMAGE to pick the layers that draw a picture
// themselves, so new button kinds belong after IMAGE.
enum layerkind : uint8_t { SPRITE, IMAGE, BRAND_BUTTON, BRAND_LABEL, STORY_BUTTON };

// Table flags of a layer row.
constexpr uint8_t ROW_HOLD = 1;     // the sprite holds its last frame
constexpr uint8_t ROW_ANCHOR1 = 2;  // anchored at anchor 1 instead of 4
constexpr uint8_t ROW_AWAKE = 4;    // shown at its frame-106 state while awake

// Position table: sprite, brand button and brand label layer of each position.
constexpr uint32_t kPositionLayers[ivramainpg::POSITION_COUNT][3] = {{1, 13, 16}, {2, 14, 17}, {3, 15, 18}};
// Water table: sprite layer and water type of each water button.
constexpr uint32_t kWaterLayer[ivramainpg::WATER_COUNT] = {6, 7};
// Indexed by the water choice, like kWaterLayer. The type is what GetBrandWaterValve and
// StartBrandPour expect.
constexpr uint32_t kWaterType[ivramainpg::WATER_COUNT] = {0, 1};
// Sprite layers of the flavor.
constexpr uint32_t kFlavorLayers[2] = {5, 8};

// The fade of an intro piece the page does not offer.
constexpr int32_t kFadeStart = 49, kFadeEnd = 106;

// The five descriptors, built once per process.
enum { DESC_STORY, DESC_BRAND, DESC_LABEL, DESC_CHOICE, DESC_POUR, DESC_COUNT };
// Every button of a kind points at the same entry, so a change here shows on all of them, and the
// array has to outlive the pages.
flexidesc vDescs[DESC_COUNT];
bool vDescsBuilt = false;

void Hide(flexistaterec& s, uint32_t child) { s.m_aChild[child].m_uHidden = 1; }
void Alpha(flexistaterec& s, uint32_t child, uint8_t alpha) { s.m_aChild[child].m_uAlpha = alpha; }

// States the page never sets keep the defaults; shown children of the
// states it sets have alpha 255 unless the table says otherwise.
void BuildDescriptors() {
  // DESC_STORY is not touched again and keeps these defaults.
  for (flexidesc& d : vDescs) d = flexidesc();

  flexidesc& brand = vDescs[DESC_BRAND];
  brand.m_uTouchSet = IMGCAT_BUILTIN;
  brand.m_uTouchId = IMG_BRAND_T;
  brand.m_auLayerSet[0] = IMGCAT_BUILTIN;
  brand.m_auLayerId[0] = IMG_BRAND;
  brand.m_auLayerSet[1] = IMGCAT_BUILTIN;
  brand.m_auLayerId[1] = IMG_BRAND_A;
  // Per state: variant, alpha of the main image and child 3 (0: child 3
  // hidden), child 4 shown.
  static const struct {
    uint32_t variant;
    uint8_t alpha, child3, child4;
  } kBrandStates[FLEXISTATE_COUNT] = {{0, 255, 255, 0}, {0, 255, 0, 0},   {0, 255, 0, 1},  {0, 128, 128, 0},
                                      {2, 255, 255, 0}, {2, 255, 0, 0}, {2, 128, 128, 0}};
  // Full alpha first, then the exceptions. State 3, for example, ends with variant 0, the main
  // image and child 3 at 128 and child 4 hidden; state 2 hides child 3 and shows child 4 instead.
  for (uint32_t st = 0; st < FLEXISTATE_COUNT; ++st) {
    flexistaterec& s = brand.m_aState[st];
    s.m_uVariant = kBrandStates[st].variant;
    for (uint32_t c = 0; c < FLEXILOC_COUNT; ++c) Alpha(s, c, 255);
    Alpha(s, 0, kBrandStates[st].alpha);
    if (kBrandStates[st].child3)
      Alpha(s, 3, kBrandStates[st].child3);
    else
      Hide(s, 3);
    if (!kBrandStates[st].child4) Hide(s, 4);
  }

  flexidesc& label = vDescs[DESC_LABEL];
  // Labels follow the brand button's state numbers, since UpdateButtons gives both the same state:
  // 2 is tinted, 4 to 6 are gray, and 3 and 6 are dimmed to alpha 128.
  static const uint32_t kLabelVariant[FLEXISTATE_COUNT] = {0, 0, flexistate::TINT, 0, flexistate::GRAY,
                                                           flexistate::GRAY, flexistate::GRAY};
  static const uint8_t kLabelAlpha[FLEXISTATE_COUNT] = {217, 217, 255, 128, 255, 255, 128};
  for (uint32_t st = 0; st < FLEXISTATE_COUNT; ++st) {
    label.m_aState[st].m_uVariant = kLabelVariant[st];
    Alpha(label.m_aState[st], 0, kLabelAlpha[st]);
  }

  flexidesc& choice = vDescs[DESC_CHOICE];
  choice.m_uTouchSet = IMGCAT_BUILTIN;
  choice.m_uTouchId = IMG_ADDITIVE_T;
  static const uint32_t kChoiceLayers[FLEXILAYER_COUNT] = {IMG_ADDITIVE, IMG_ADDITIVE_R, IMG_ADDITIVE_A};
  for (uint32_t i = 0; i < FLEXILAYER_COUNT; ++i) {
    choice.m_auLayerSet[i] = IMGCAT_BUILTIN;
    choice.m_auLayerId[i] = kChoiceLayers[i];
  }
  // State, variant, the main image hidden, the one layer child shown.
  static const struct {
    uint32_t state, variant;
    uint8_t mainHidden;
    uint32_t shown;
  } kChoiceStates[] = {{0, 0, 0, 4}, {1, 0, 1, 3}, {2, flexistate::TINT, 0, 5}, {4, flexistate::GRAY, 0, 4},
                       {5, flexistate::GRAY, 1, 3}};
  // States 4 and 5 repeat the layers of 0 and 1 in gray, so a sold-out choice keeps its shape.
  // States 1 and 5 also hide the main image, which leaves the button without its text.
  for (const auto& e : kChoiceStates) {
    flexistaterec& s = choice.m_aState[e.state];
    s.m_uVariant = e.variant;
    for (uint32_t c = 0; c < FLEXILOC_COUNT; ++c) Alpha(s, c, 255);
    if (e.mainHidden) Hide(s, 0);
    // Starts at 3, so only the layer children are filtered; child 0 was decided by mainHidden, and
    // 1 and 2 stay shown.
    for (uint32_t c = 3; c < FLEXILOC_COUNT; ++c)
      if (c != e.shown) Hide(s, c);
  }

  flexidesc& pour = vDescs[DESC_POUR];
  pour.m_uTouchSet = IMGCAT_BUILTIN;
  pour.m_uTouchId = IMG_POUR_T;
  // The variants match the image slots the constructor fills for m_Pour: state 0 goes with
  // IMG_POUR_R in slot 0, state 1 with IMG_POUR in slot 2, state 2 with IMG_POUR_A in slot 1.
  pour.m_aState[0].m_uVariant = 0;
  pour.m_aState[1].m_uVariant = 2;
  Alpha(pour.m_aState[1], 0, 255);
  pour.m_aState[2].m_uVariant = 1;
  Alpha(pour.m_aState[2], 0, 255);

  vDescsBuilt = true;
}

// The format must take exactly one integer. Each trace is flushed at once, so the output is
// complete even if the process ends abruptly.
void Trace(const char* format, int32_t value) {
  printf(format, value);
  fflush(stdout);
}

void TraceText(const char* format, const char* text) {
  printf(format, text);
  fflush(stdout);
}

void Text(const char* line) {
  fputs(line, stdout);
  fflush(stdout);
}

// The intro: 107 frames of 34 ms.
constexpr uint32_t kIntroFrameMs = 34;
constexpr uint32_t kIntroFrames = 107;

}  // namespace

// One row of the layer table. The kind decides which fields count: SPRITE and IMAGE rows draw
// their own image, while the button rows only lend place and fade to a control made in the
// constructor.
struct ivramainpg::layerrow {
  layerkind kind;
  uint32_t image;
  // Handed on for SPRITE rows only.
  int32_t firstFrame;
  uint8_t flags;
  int32_t x, y;
  uint8_t ramp;  // has an alpha ramp
  // Frames between which the alpha goes from alphaStart to alphaEnd; ignored when ramp is 0.
  int32_t rampStart, rampEnd;
  uint8_t alphaStart, alphaEnd;
};

// The row number is the layer's identity: kPositionLayers, kWaterLayer, kFlavorLayers, the story
// table, the loop over 13 to 18 and the motions in Arrange all name layers by it. Inserting or
// moving a row means changing all of those.
const ivramainpg::layerrow ivramainpg::kLayers[LAYER_COUNT] = {
    {SPRITE, IMG_SEQMAIN, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {SPRITE, IMG_SEQC1, 49, ROW_HOLD, 0, 0, 1, 49, 106, 255, 0},
    {SPRITE, IMG_SEQO1, 49, ROW_HOLD, 0, 0, 1, 49, 106, 255, 0},
    {SPRITE, IMG_SEQC2, 49, ROW_HOLD, 0, 0, 1, 49, 106, 255, 0},
    {SPRITE, IMG_SEQO2, 49, ROW_HOLD, 0, 0, 0, 0, 0, 0, 0},
    {SPRITE, IMG_SEQI, 49, ROW_HOLD, 0, 0, 1, 49, 106, 255, 0},
    {SPRITE, IMG_SEQE1, 49, ROW_HOLD, 0, 0, 1, 49, 106, 255, 0},
    {SPRITE, IMG_SEQE2, 49, ROW_HOLD, 0, 0, 1, 49, 106, 255, 0},
    {SPRITE, IMG_SEQE3, 49, ROW_HOLD, 0, 0, 1, 49, 106, 255, 0},
    {IMAGE, IMG_T_QUENMOOR, 0, ROW_ANCHOR1 | ROW_AWAKE, 795, 384, 1, 76, 105, 0, 255},
    {IMAGE, IMG_T_YARROWBELL, 0, ROW_ANCHOR1 | ROW_AWAKE, 935, 384, 1, 63, 89, 0, 255},
    {IMAGE, IMG_T_100NATURAL, 0, ROW_ANCHOR1 | ROW_AWAKE, 652, 384, 1, 71, 97, 0, 255},
    {IMAGE, IMG_T_URL, 0, ROW_ANCHOR1 | ROW_AWAKE, 166, 384, 1, 71, 97, 0, 255},
    {BRAND_BUTTON, 0, 0, ROW_AWAKE, 501, 146, 0, 0, 0, 0, 0},
    {BRAND_BUTTON, 0, 0, ROW_AWAKE, 501, 384, 0, 0, 0, 0, 0},
    {BRAND_BUTTON, 0, 0, ROW_AWAKE, 501, 622, 0, 0, 0, 0, 0},
    {BRAND_LABEL, 0, 0, ROW_AWAKE, 382, 146, 1, 71, 97, 0, 255},
    {BRAND_LABEL, 0, 0, ROW_AWAKE, 382, 384, 1, 71, 97, 0, 255},
    {BRAND_LABEL, 0, 0, ROW_AWAKE, 382, 622, 1, 71, 97, 0, 255},
    {STORY_BUTTON, 0, 0, ROW_AWAKE, 77, 280, 1, 71, 97, 0, 255},
    {STORY_BUTTON, 0, 0, ROW_AWAKE, 77, 487, 1, 71, 97, 0, 255},
};

// Null for an index out of range, and also until the first page has been constructed.
const flexidesc* ivramainpg::Descriptor(uint32_t i) { return vDescsBuilt && i < DESC_COUNT ? &vDescs[i] : nullptr; }

// The story images, buttons and tap areas hang on m_Stack rather than m_Content. UpdateButtons
// hides m_Content while a story is shown, and the story button must remain reachable to close it
// again.
ivramainpg::ivramainpg(myscrnman* manager)
    : m_pManager(manager),
      m_Stack(this, 1, controlstack::FLAT,
              rect{0, 0, manager->GetMetrics().iWidth, manager->GetMetrics().iHeight}),
      m_Backdrop(&m_Stack),
      m_Background(&m_Stack, 1),
      m_Content(&m_Stack, controlstack::FLAT, rect{0, 0, 1024, 768}),
      m_apBrand(),
      m_apLabel(),
      m_apFlavor(),
      m_apWater(),
      m_Pour(&m_Content, 1, ID_POUR),
      m_StoryImg1(&m_Stack, 1),
      m_StoryImg2(&m_Stack, 1),
      m_Story1(&m_Stack, flexibtn::HOLD_NONE, ID_STORY),
      m_StoryNet1(&m_Stack, ID_STORY),
      m_Story2(&m_Stack, flexibtn::HOLD_NONE, ID_STORY + 1),
      m_StoryNet2(&m_Stack, ID_STORY + 1),
      m_Keypad(manager, &m_Stack) {
  // Must come before the SetDesc calls below, which hand out pointers into vDescs.
  if (!vDescsBuilt) BuildDescriptors();

  m_Backdrop.SetColor(0x01000000u, GFXMOV);
  m_Background.SetRect(m_Stack.GetRect());
  m_Background.SetZ(-1);
  m_Background.SetImage(IMGCAT_BUILTIN, IMG_BACKGROUND);
  vCfgSetting.SetCustomBackgroundAllowed(true);

  // Button layers are skipped here because their controls do not exist yet; the loops further down
  // attach them and then set their fades.
  for (uint32_t i = 0; i < LAYER_COUNT; ++i) {
    const layerrow& row = kLayers[i];
    anim& layer = m_aLayers[i];
    if (row.kind == IMAGE) {
      layer.SetImage(&m_Content, IMGCAT_BUILTIN, row.image, (row.flags & ROW_ANCHOR1) ? 1 : 4, row.x, row.y, 0);
      layer.ShowFrame(FRAME_AWAKE, 1);
    } else if (row.kind == SPRITE) {
      layer.SetSprite(&m_Content, IMGCAT_BUILTIN, row.image, row.firstFrame,
                      (row.flags & ROW_HOLD) ? anim::FLAG_HOLD : 0);
      layer.ShowFrame(FRAME_AWAKE, 1);
    }
    if (row.kind <= IMAGE && row.ramp) layer.SetFade(row.rampStart, row.rampEnd, row.alphaStart, row.alphaEnd);
  }

  for (uint32_t k = 0; k < POSITION_COUNT; ++k) {
    const layerrow& b = kLayers[kPositionLayers[k][1]];
    // The id is the position itself, which is why OnMessage can treat any id below POSITION_COUNT
    // as a position.
    m_apBrand[k] = new flexibtn(&m_Content, 1, k);
    m_apBrand[k]->SetDesc(&vDescs[DESC_BRAND]);
    anim& bl = m_aLayers[kPositionLayers[k][1]];
    bl.SetControl(&m_Content, m_apBrand[k], 4, b.x, b.y, 0);
    bl.ShowFrame(FRAME_AWAKE, 1);
    // Makes the brand button grow during the intro instead of fading in.
    bl.SetCurve(ScaleCurve);
    bl.SetZ(1);

    const layerrow& l = kLayers[kPositionLayers[k][2]];
    // The label carries the same id as its brand button, so a message from either one names the
    // same position.
    m_apLabel[k] = new flexibtn(&m_Content, flexibtn::HOLD_NONE, k);
    m_apLabel[k]->SetDesc(&vDescs[DESC_LABEL]);
    m_apLabel[k]->SetTint(TINT, 0);
    anim& ll = m_aLayers[kPositionLayers[k][2]];
    ll.SetControl(&m_Content, m_apLabel[k], 4, l.x, l.y, 0);
    ll.ShowFrame(FRAME_AWAKE, 1);
  }
  // Of these rows only the labels, 16 to 18, have a ramp; the brand buttons pass through
  // unchanged.
  for (uint32_t i : {13u, 14u, 15u, 16u, 17u, 18u}) {
    const layerrow& row = kLayers[i];
    if (row.ramp) m_aLayers[i].SetFade(row.rampStart, row.rampEnd, row.alphaStart, row.alphaEnd);
  }

  // The second flavor choice has no image yet, because its text depends on which flavor Arrange
  // finds.
  static const struct {
    uint32_t image;
    int32_t x, y;
  } kChoices[4] = {{IMG_FLAV_NATURAL, 307, 146}, {0, 227, 146}, {IMG_WAT_NATURAL, 307, 622}, {IMG_WAT_SPARK, 227, 622}};
  for (uint32_t c = 0; c < 4; ++c) {
    // c 0 and 1 become ID_FLAVOR and ID_FLAVOR + 1, c 2 and 3 become ID_WATER and ID_WATER + 1.
    // The handlers subtract the base again to get the choice 0 or 1.
    flexibtn* b = new flexibtn(&m_Content, 1, c < 2 ? ID_FLAVOR + c : ID_WATER + c - 2);
    (c < 2 ? m_apFlavor[c] : m_apWater[c - 2]) = b;
    b->SetDesc(&vDescs[DESC_CHOICE]);
    b->SetTint(TINT, 0);
    if (kChoices[c].image) b->SetImage(0, IMGCAT_BUILTIN, kChoices[c].image);
    b->Place(kChoices[c].x, kChoices[c].y, 0, 1.0f, 255, 4);
  }

  m_Pour.SetImage(2, IMGCAT_BUILTIN, IMG_POUR);
  m_Pour.SetImage(0, IMGCAT_BUILTIN, IMG_POUR_R);
  m_Pour.SetImage(1, IMGCAT_BUILTIN, IMG_POUR_A);
  m_Pour.SetDesc(&vDescs[DESC_POUR]);
  m_Pour.Place(264, 384, 0, 1.0f, 255, 4);

  m_StoryImg1.SetVisible(0);
  m_StoryImg1.Place(5, 1023, 384, 1.0f);
  m_StoryImg1.SetImage(IMGCAT_BUILTIN, IMG_OLAY_NUT);
  m_StoryImg2.SetVisible(0);
  m_StoryImg2.Place(5, 1023, 384, 1.0f);
  m_StoryImg2.SetImage(IMGCAT_BUILTIN, IMG_OLAY_SUS);

  // The tap areas split a strip 125 wide at the left edge into two halves of 384. Each one shares
  // the id of its story button, so a touch beside the button works as well.
  static const struct {
    uint32_t image, layer;
    rect net;
  } kStories[2] = {{IMG_STORY_NUT, 19, {0, 0, 125, 384}}, {IMG_STORY_SUS, 20, {0, 384, 125, 384}}};
  for (uint32_t i = 0; i < 2; ++i) {
    flexibtn& b = i ? m_Story2 : m_Story1;
    clicknet& net = i ? m_StoryNet2 : m_StoryNet1;
    b.SetImage(0, IMGCAT_BUILTIN, kStories[i].image);
    b.SetImage(1, IMGCAT_BUILTIN, IMG_STORY_BACK);
    b.SetDesc(&vDescs[DESC_STORY]);
    const layerrow& row = kLayers[kStories[i].layer];
    anim& layer = m_aLayers[kStories[i].layer];
    layer.SetControl(&m_Stack, &b, 4, row.x, row.y, 0);
    layer.ShowFrame(FRAME_AWAKE, 1);
    layer.SetFade(row.rampStart, row.rampEnd, row.alphaStart, row.alphaEnd);
    net.SetMode(clicknet::MODE_TAP_OR_HOLD);
    net.SetRect(kStories[i].net);
  }

  m_uStory = 0;
  ClearChoice();
  m_Choice.m_uPourRequested = 0;
  m_uShiftStep = 0;
  m_uShiftTime = osutil::GetTickMs();
  m_uGestureMode = 0;
  m_uGestureTime = 0;
  m_uGestureStep = 0;
  m_Keypad.Hide();
  m_uWakeState = AWAKE;
  m_uWakeStart = 0;
  m_iFrame = FRAME_UNSHOWN;
  // -1 marks a position without a brand, and likewise the missing flavor slot below. Arrange fills
  // in the real slots when the page is shown.
  for (int32_t& s : m_aiBrandSlot) s = -1;
  m_auWaterTypeShown[0] = m_auWaterTypeShown[1] = 0;
  m_iFlavorSlot = -1;
}

// The buttons came from new and are deleted here in the body, while their parent m_Content still
// exists; members are destroyed only afterwards.
ivramainpg::~ivramainpg() {
  for (flexibtn*& b : m_apBrand) delete b;
  for (flexibtn*& b : m_apLabel) delete b;
  for (flexibtn*& b : m_apFlavor) delete b;
  for (flexibtn*& b : m_apWater) delete b;
}

controlstack* ivramainpg::GetControl(uint32_t screen) { return screen == 0 ? &m_Stack : nullptr; }

// Stack 0 carries messages to the page itself; any other stack carries messages from its controls,
// with the control's id in a.
bool ivramainpg::OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) {
  (void)source;
  (void)b;
  if (stackId != 0) {
    switch (code) {
      case MSG_LOGIN_OK:
        pour::Release();
        break;
      case MSG_CLICK:
      case MSG_HOLD:
      case MSG_HOLD_END:
        if (a < POSITION_COUNT)
          OnBrandButton(code, a);
        else if (a == ID_FLAVOR || a == ID_FLAVOR + 1)
          OnFlavorButton(code, a);
        else if (a == ID_WATER || a == ID_WATER + 1)
          OnWaterButton(code, a);
        else if (a == ID_POUR)
          OnPourButton(code);
        else if (a == ID_STORY || a == ID_STORY + 1)
          OnStoryButton(code, a);
        break;
      default:
        break;
    }
    return false;
  }
  switch (code) {
    case MSG_IMAGES_RELOADED:
      if (a & IMGCAT_BACKGROUND) {
        // A custom background counts only if it has a size; an empty one falls back to the
        // built-in picture.
        const gfxdc& custom = images::GetImage(IMGCAT_BACKGROUND, 0);
        if (custom.GetWidth() > 0 && custom.GetHeight() > 0)
          m_Background.SetImage(IMGCAT_BACKGROUND, 0);
        else
          m_Background.SetImage(IMGCAT_BUILTIN, IMG_BACKGROUND);
      }
      return false;
    case MSG_SHOW:
      OnShow();
      return true;
    case MSG_SOLDOUT:
      // The check comes first, so a choice it drops is already gone when the buttons are redrawn.
      // MSG_POUR_DONE keeps the same order.
      CheckSoldOut();
      UpdateButtons();
      return false;
    case MSG_POUR_DONE:
      lighting::SetState(UI_IDLE);
      CheckSoldOut();
      UpdateButtons();
      return false;
    case MSG_USB_ADDED:
      // Ignored during a pour. Otherwise the page is brought fully awake before the keypad opens,
      // and a half-finished gesture is forgotten.
      if (IsPourIdle()) {
        m_uStory = 0;
        UpdateButtons();
        pages::ResetIdleTime();
        Wake(true);
        m_Keypad.Start(security::NORM);
        m_uGestureStep = 0;
        m_uGestureMode = 0;
      }
      return false;
    default:
      return false;
  }
}

// The request counts as busy too: between the press and the next StartPour the pour module is
// still idle, and the choice must not change in that gap.
bool ivramainpg::IsPourIdle() const { return pour::IsIdle() && !m_Choice.m_uPourRequested; }

bool ivramainpg::IsPourPending() const { return !IsPourIdle(); }

// Only a hold acts, and not while a pour is pending. Pressing the chosen brand again skips
// ChooseBrand, so the flavor and water choices stay as they are.
void ivramainpg::OnBrandButton(int32_t code, uint32_t position) {
  if (code != MSG_HOLD || !IsPourIdle()) return;
  if (!(m_Choice.m_uSelection && m_Choice.m_uPosition == position)) ChooseBrand(position);
  UpdateButtons();
}

void ivramainpg::OnFlavorButton(int32_t code, uint32_t id) {
  if (code != MSG_HOLD || !IsPourIdle()) return;
  const uint32_t c = id - ID_FLAVOR;
  // A flavor can be chosen only after a brand that offers one. A press at any other time clears
  // the flavor, and the water as well if a flavor is offered, since water is the step that follows
  // it.
  if (m_Choice.m_uSelection && m_Choice.m_uFlavorOffered) {
    if (!(m_Choice.m_uFlavorChosen && m_Choice.m_uFlavorChoice == c)) {
      m_Choice.m_uFlavorChosen = 1;
      m_Choice.m_uFlavorChoice = c;
    }
  } else {
    m_Choice.m_uFlavorChosen = 0;
    if (m_Choice.m_uFlavorOffered) m_Choice.m_uWaterChosen = 0;
  }
  UpdateButtons();
}

void ivramainpg::OnWaterButton(int32_t code, uint32_t id) {
  if (code != MSG_HOLD || !IsPourIdle()) return;
  const uint32_t c = id - ID_WATER;
  // Water is the last step: it needs a brand, and a flavor choice if the brand offers one. Pressed
  // too early, it only clears the water choice.
  if (m_Choice.m_uSelection && m_Choice.m_uWaterOffered &&
      (m_Choice.m_uFlavorChosen || !m_Choice.m_uFlavorOffered)) {
    // The brand must also have a valve for this water type; otherwise the press changes nothing.
    if (m_Choice.m_auWaterTypeOffered[c] && !(m_Choice.m_uWaterChosen && m_Choice.m_uWaterChoice == c)) {
      m_Choice.m_uWaterChosen = 1;
      m_Choice.m_uWaterChoice = c;
    }
  } else {
    m_Choice.m_uWaterChosen = 0;
  }
  UpdateButtons();
}

// The hold merely sets a request that StartPour picks up on a later frame. Letting go releases the
// pour and withdraws a request that has not started yet.
void ivramainpg::OnPourButton(int32_t code) {
  if (code == MSG_HOLD_END) {
    pour::Release();
    m_Choice.m_uPourRequested = 0;
    UpdateButtons();
  } else if (code == MSG_HOLD && IsChoiceComplete()) {
    m_Choice.m_uPourRequested = 1;
    UpdateButtons();
  }
}

void ivramainpg::OnStoryButton(int32_t code, uint32_t id) {
  if (code != MSG_CLICK || !IsPourIdle()) return;
  // Stories count from 1 so that 0 can mean none: ID_STORY is story 1, and pressing it while
  // m_uStory is 1 closes it.
  const uint32_t story = id - ID_STORY + 1;
  m_uStory = m_uStory == story ? 0 : story;
  UpdateButtons();
}

// A requested pour starts once the page is awake and the pour module idle.
void ivramainpg::StartPour() {
  // When the page is not awake or the last pour is still ending, the request stays set and is
  // tried again on the next frame.
  if (m_uWakeState != AWAKE || !m_Choice.m_uPourRequested || !pour::IsIdle()) return;
  const int32_t slot = m_Choice.m_uSelection ? m_aiBrandSlot[m_Choice.m_uPosition] : -1;
  if (slot >= 0) {
    Text("Pour brand\n");
    // One bit for the flavor slot: slot 2 gives 1 << 2 = 4. Choice 0 is the one without flavor and
    // gives 0.
    const uint32_t mask = m_Choice.m_uFlavorChosen && m_Choice.m_uFlavorChoice == 1 && m_iFlavorSlot >= 0
                              ? 1u << static_cast<uint32_t>(m_iFlavorSlot)
                              : 0;
    if (pour::StartBrandPour(static_cast<uint32_t>(slot), mask, nullptr, 0, m_Choice.m_uWaterChosen != 0,
                             kWaterType[m_Choice.m_uWaterChoice & 1]))
      lighting::SetState(UI_DISPENSE);
  }
  // Cleared whether or not the pour started, so a refused start is not repeated on every frame;
  // the user has to press again. Once a pour runs, pour::IsIdle alone keeps the page busy.
  m_Choice.m_uPourRequested = 0;
  UpdateButtons();
  pages::ResetIdleTime();
}

void ivramainpg::OnFrame(uint32_t stackId) {
  (void)stackId;
  Shift();
  const uint32_t idle = pages::GetIdleTime();
  // Sleep is tested first and ends the frame, so neither the screen saver nor a pour can start on
  // the way into it. An open gesture mode or a pending pour holds it off.
  if (!m_uGestureMode && vCfgSetting.IsAutoSleepEnabled() && IsPourIdle() && idle >= vCfgSetting.GetAutoSleepDelay()) {
    m_Keypad.Hide();
    pages::SetSleep(true);
    return;
  }
  if (m_uWakeState == AWAKE && !m_uGestureMode && IsPourIdle() && vCfgSetting.IsScreenSaverEnabled() &&
      idle >= vCfgSetting.GetScreenSaverDelay()) {
    Idle();
  } else if (m_Choice.m_uSelection && IsPourIdle() && vCfgSetting.IsBrandTimeoutEnabled() &&
             idle >= vCfgSetting.GetBrandTimeout()) {
    // Brand timeout drops the brand, flavor and water but leaves an open story alone. It is tried
    // only when the screen saver did not start on this frame.
    Select(0, 0);
    UpdateButtons();
  }
  if (m_uGestureMode && osutil::GetElapsedMs(m_uGestureTime) > GESTURE_MODE_MS - 1) m_uGestureMode = 0;
  if (m_uWakeState == WAKING) {
    // Time picks the frame, so a slow loop skips frames instead of stretching the intro: 1700 ms
    // is frame 50, and from 107 * 34 = 3638 ms on the page is awake.
    const uint32_t frame = osutil::GetElapsedMs(m_uWakeStart) / kIntroFrameMs;
    if (frame < kIntroFrames)
      SetFrame(static_cast<int32_t>(frame));
    else
      Wake(true);
  }
  // Comes last, so a request can start on the very frame on which the intro ends.
  StartPour();
}

bool ivramainpg::OnInput(uint32_t stackId, bool handled, inputevent& ev) {
  if (stackId != 1) return handled;
  // The first touch on a sleeping page only starts the intro; it neither chooses nor cancels
  // anything.
  if (m_uWakeState == ASLEEP) {
    Wake(false);
    return false;
  }
  if (m_uWakeState == WAKING && ev.m_uType == inputevent::PRESS) return false;
  // In gesture mode each event goes to OnGesture, even one a button has already handled.
  if (m_uGestureMode) return OnGesture(ev);
  if (handled) return true;
  // Must stand before CancelChoice, which releases the pour: without it, a touch beside the
  // buttons would end a pour in progress.
  if (!pour::IsIdle()) return false;
  // A touch beside the buttons drops the choice, unless a story is shown.
  if (!m_uStory) {
    CancelChoice();
    UpdateButtons();
  }
  switch (ev.m_uType) {
    case inputevent::PRESS:
      // One cell, at the bottom of the edge column, begins both gestures: resting there is the
      // long press, moving up is the slide. Presses elsewhere are not taken.
      if (GestureCell(ev) != cell{EDGE_COLUMN, BOTTOM_ROW}) return false;
      ev.m_pTarget = &m_Stack;
      ev.m_uWanted |= inputevent::WANT_DRAG;
      m_uGestureStep = 1;
      m_uGestureTime = osutil::GetTickMs();
      return true;
    case inputevent::DRAGMOVE:
      SlideStep(GestureCell(ev));
      return true;
    case inputevent::RELEASE:
      // Step 1 at release means the finger has not moved on from the starting cell, and
      // m_uGestureTime still holds the moment of the press.
      if (m_uGestureStep == 1 && osutil::GetElapsedMs(m_uGestureTime) > LONG_PRESS_MS - 1) {
        m_Keypad.Start(security::SIMPLE | security::SLEEP);
        return false;
      }
      // Here m_uGestureTime is the moment the top row was reached, so the finger must have rested
      // there for SLIDE_REST_MS. The step is zeroed because OnGesture uses the same field as a set
      // of corner bits.
      if (m_uGestureStep == SLIDE_STEPS && osutil::GetElapsedMs(m_uGestureTime) >= SLIDE_REST_MS) {
        m_uGestureStep = 0;
        m_uGestureMode = 1;
        m_uGestureTime = osutil::GetTickMs();
        return false;
      }
      return true;
    default:
      return true;
  }
}

ivramainpg::cell ivramainpg::GestureCell(const inputevent& ev) {
  // Points are truncated: x 1022 and 1023 fall in column 7, beside the edge cells.
  const int32_t x = static_cast<int32_t>(ev.m_fX), y = static_cast<int32_t>(ev.m_fY);
  return cell{x / CELL_W, y / CELL_H};
}

// Follows the finger up the edge column. Leaving the column resets the step to 0, and it stays 0
// until a new press, so sliding back in does not resume the gesture.
void ivramainpg::SlideStep(const cell& at) {
  if (at.iColumn != EDGE_COLUMN) {
    m_uGestureStep = 0;
    return;
  }
  if (m_uGestureStep == 0) return;
  // Step s stands in row 5 - s; the next step is the row above.
  const int32_t here = static_cast<int32_t>(SLIDE_STEPS - m_uGestureStep);
  // Rows must be taken one at a time: from step 1 in row 4, row 3 makes step 2, while a jump to
  // row 2 resets to 0. Staying in the same row changes nothing.
  if (m_uGestureStep < SLIDE_STEPS && at.iRow == here - 1) {
    // Restarts the clock on arrival at the top, for the rest measured at release.
    if (++m_uGestureStep == SLIDE_STEPS) m_uGestureTime = osutil::GetTickMs();
  } else if (at.iRow != here) {
    m_uGestureStep = 0;
  }
}

// Collects the four corner cells in any order, counting a tap or the start of a drag. A touch
// anywhere else starts the collection over but does not leave gesture mode, which ends by time in
// OnFrame.
bool ivramainpg::OnGesture(inputevent& ev) {
  if (ev.m_uType == inputevent::PRESS) {
    ev.m_pTarget = &m_Stack;
    ev.m_uWanted |= inputevent::WANT_TAP | inputevent::WANT_DRAG;
    return true;
  }
  if (ev.m_uType != inputevent::TAP && ev.m_uType != inputevent::DRAGSTART) return true;
  // The index is the bit number, so the corners are worth 1, 2, 4 and 8, and all four together
  // make 15.
  static const cell kCorners[4] = {{EDGE_COLUMN, BOTTOM_ROW}, {EDGE_COLUMN, 0}, {0, 0}, {0, BOTTOM_ROW}};
  const cell at = GestureCell(ev);
  uint32_t bit = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    if (at == kCorners[i]) bit = 1u << i;
  }
  if (!bit) {
    m_uGestureStep = 0;
    Trace("gest %u\n", 0);
    return true;
  }
  // An OR, so touching the same corner twice neither helps nor hurts.
  m_uGestureStep |= bit;
  if (m_uGestureStep == ALL_CORNERS) {
    m_Keypad.Start(security::NORM);
    m_uGestureStep = 0;
    m_uGestureMode = 0;
  }
  Trace("gest %u\n", static_cast<int32_t>(m_uGestureStep));
  return true;
}

// Moves the content by at most 2 pixels each way, one table entry per SHIFT_MS. The offsets count
// from the home position, not from the last one, and the table wraps round to {0, 0}. Whatever
// hangs directly on m_Stack stays put.
void ivramainpg::Shift() {
  static const int8_t kOffsets[SHIFT_STEPS][2] = {{0, 0},   {0, 1},  {1, 2},   {0, 2},  {-1, 2}, {-1, 1}, {-1, 0},
                                                   {-2, 1},  {-2, 0}, {-2, -1}, {-1, -1}, {0, -1}, {-1, -2}, {0, -2},
                                                   {1, -2},  {1, -1}, {1, 0},   {2, -1}, {2, 0},  {2, 1},  {1, 1}};
  if (osutil::GetElapsedMs(m_uShiftTime) < SHIFT_MS) return;
  m_uShiftTime = osutil::GetTickMs();
  m_uShiftStep = (m_uShiftStep + 1) % SHIFT_STEPS;
  m_Content.Move(kOffsets[m_uShiftStep][0], kOffsets[m_uShiftStep][1]);
}

void ivramainpg::OnShow() {
  datalog::SetMode(0, L"normal");
  pages::ResetIdleTime();
  // At level 0 the page hands over to PAGE_OFF before anything is arranged or woken.
  if (secureuser::GetCurrentLevel() == 0) {
    pages::ShowPage(pages::PAGE_OFF);
    return;
  }
  lighting::SetState(0);
  // Sold-out data is refreshed before UpdateButtons reads it further down.
  so::Update();
  m_Keypad.Hide();
  m_uShiftStep = 0;
  m_Content.Move(0, 0);
  m_uShiftTime = osutil::GetTickMs();
  // Has to run before the choice is reset and the buttons are updated, since both work on the
  // slots it assigns.
  Arrange();
  pour::Release();
  m_Choice.m_uPourRequested = 0;
  m_uStory = 0;
  Select(0, 0);
  UpdateButtons();
  ssman::SetWindow(m_Stack.GetRect(), 5);
  // Forgets the last frame, so that the SetFrame inside Wake is not dropped as a repeat; the
  // layers have just been given new fades and motions and must be drawn again.
  m_iFrame = FRAME_UNSHOWN;
  Wake(true);
}

// False starts the intro, whose frames OnFrame then supplies; true jumps to the finished page and
// also ends the intro. The video is hidden only at the end, so it remains visible while the
// background fades in over it.
void ivramainpg::Wake(bool finished) {
  TraceText("Wake(%s)\n", finished ? "true" : "false");
  if (!finished) {
    m_uWakeState = WAKING;
    m_uWakeStart = osutil::GetTickMs();
    return;
  }
  m_uWakeState = AWAKE;
  SetFrame(FRAME_AWAKE);
  ssman::HideVideo();
}

void ivramainpg::Idle() {
  Text("Idle()\n");
  CancelChoice();
  UpdateButtons();
  m_Keypad.Hide();
  ssman::ShowVideo();
  m_uWakeState = ASLEEP;
  // At frame 0 the background has alpha 0 and leaves the view to the video.
  SetFrame(0);
}

// Also releases the pour, so callers must be sure that none should go on. Without a brand there is
// nothing more to clear, because flavor and water can be chosen only together with one.
void ivramainpg::CancelChoice() {
  pour::Release();
  m_Choice.m_uPourRequested = 0;
  m_uStory = 0;
  if (m_Choice.m_uSelection) Select(0, 0);
}

// Goes from position to brand slot to valve. -1 means no brand here; callers test for it before
// using the result as an index.
int32_t ivramainpg::BrandValve(uint32_t position) const {
  int32_t slot = m_aiBrandSlot[position];
  return slot < 0 ? -1 : vCfgSetting.GetBrandValve(static_cast<uint32_t>(slot));
}

// Rebuilds the page from the settings. It may run many times on the same layers, so each branch
// also undoes what an earlier arrangement could have left: motions, fades, disabled layers and
// pictures.
void ivramainpg::Arrange() {
  for (const auto& p : kPositionLayers)
    for (uint32_t layer : p) m_aLayers[layer].ClearMotion();
  for (int32_t& s : m_aiBrandSlot) s = -1;

  const uint32_t n = vCfgSetting.GetBrandCount();
  // A single brand takes the middle position, two take the outer ones, and from three on the first
  // three fill all positions. With none, every slot stays -1.
  if (n == 1) {
    m_aiBrandSlot[1] = 0;
  } else if (n == 2) {
    // The outer positions, moving towards the middle during the intro.
    m_aiBrandSlot[0] = 0;
    m_aiBrandSlot[2] = 1;
    // The outer rows move in from y 146 to 266 and from 622 to 503. Sprite and label travel during
    // frames 49 to 75, but the button has its new place from the start, as ScaleCurve keeps it at
    // size 0 until frame 57.
    m_aLayers[1].SetMotion(49, 75, 501, 266);
    m_aLayers[13].SetMotion(0, 0, 501, 266);
    m_aLayers[16].SetMotion(49, 75, 391, 266);
    m_aLayers[3].SetMotion(49, 75, 501, 503);
    m_aLayers[15].SetMotion(0, 0, 501, 503);
    m_aLayers[18].SetMotion(49, 75, 391, 503);
  } else if (n >= 3) {
    for (uint32_t k = 0; k < POSITION_COUNT; ++k) m_aiBrandSlot[k] = static_cast<int32_t>(k);
  }

  for (uint32_t k = 0; k < POSITION_COUNT; ++k) {
    anim& sprite = m_aLayers[kPositionLayers[k][0]];
    anim& button = m_aLayers[kPositionLayers[k][1]];
    anim& label = m_aLayers[kPositionLayers[k][2]];
    if (m_aiBrandSlot[k] < 0) {
      // An empty position still has its piece in the intro animation, so the sprite fades out
      // instead of being cut off; button and label are switched off outright.
      sprite.SetFade(kFadeStart, kFadeEnd, 255, 0);
      button.SetEnabled(0);
      label.SetEnabled(0);
      continue;
    }
    sprite.ClearFade();
    button.SetEnabled(1);
    label.SetEnabled(1);
    int32_t valve = BrandValve(k);
    int32_t index = valve >= 0 ? vCfgSetting.GetValve(static_cast<uint32_t>(valve)).GetSyrupId() : -1;
    if (index >= 0) {
      const uint32_t id = static_cast<uint32_t>(index);
      m_apBrand[k]->SetImage(0, IMGCAT_BRAND_GFX, id);
      m_apBrand[k]->SetImage(2, IMGCAT_BRAND_OUT, id);
      m_apLabel[k]->SetImage(0, IMGCAT_BRAND_TEXT, id);
    } else {
      // Without a syrup the slots are emptied, or the pictures of an earlier arrangement would
      // remain.
      m_apBrand[k]->SetImage(0, 0, 0);
      m_apBrand[k]->SetImage(2, 0, 0);
      m_apLabel[k]->SetImage(0, 0, 0);
    }
  }

  // Collects the valves set up as flavors; taken then receives those that at least one shown brand
  // accepts.
  bitfield flavors = {};
  for (uint32_t i = 0; i < vCfgSetting.GetFlavorCount(); ++i) {
    int32_t v = vCfgSetting.GetFlavorValve(i);
    if (v >= 0) flavors.SetBit(static_cast<uint32_t>(v));
  }
  bitfield taken = {};
  m_auWaterTypeShown[0] = m_auWaterTypeShown[1] = 0;
  for (uint32_t k = 0; k < POSITION_COUNT; ++k) {
    int32_t valve = BrandValve(k);
    if (valve < 0) continue;
    cfgvalve& record = vCfgSetting.GetValveOrSpare(valve);
    // Only brands with this flag have a choice of water, so the other brands do not bring up a
    // water button.
    if (record.GetExtraCarb()) {
      for (uint32_t t = 0; t < WATER_COUNT; ++t)
        if (vCfgSetting.GetBrandWaterValve(static_cast<uint32_t>(valve), t) >= 0) m_auWaterTypeShown[t] = 1;
    }
    for (uint32_t v = 0; v < 32; ++v)
      if (flavors.TestBit(v) && record.HasFlavorValve(v)) taken.SetBit(v);
  }
  for (uint32_t c = 0; c < WATER_COUNT; ++c) {
    if (m_auWaterTypeShown[c])
      m_aLayers[kWaterLayer[c]].ClearFade();
    else
      m_aLayers[kWaterLayer[c]].SetFade(kFadeStart, kFadeEnd, 255, 0);
  }

  m_iFlavorSlot = -1;
  // The first flavor in settings order that a shown brand accepts wins: with flavor valves 8 and 9
  // and brands that accept only 9, the slot is 1. The page offers no more than this one flavor.
  for (uint32_t i = 0; i < vCfgSetting.GetFlavorCount() && m_iFlavorSlot < 0; ++i) {
    int32_t v = vCfgSetting.GetFlavorValve(i);
    if (v >= 0 && taken.TestBit(static_cast<uint32_t>(v))) m_iFlavorSlot = static_cast<int32_t>(i);
  }
  // Freed by hand, after the last TestBit above.
  flavors.Free();
  taken.Free();

  if (m_iFlavorSlot >= 0) {
    for (uint32_t layer : kFlavorLayers) m_aLayers[layer].ClearFade();
    int32_t v = vCfgSetting.GetFlavorValve(static_cast<uint32_t>(m_iFlavorSlot));
    int32_t index = vCfgSetting.GetValveOrSpare(v).GetSyrupId();
    if (index >= 0) m_apFlavor[1]->SetImage(0, IMGCAT_FLAVOR_TEXT, static_cast<uint32_t>(index));
  } else {
    for (uint32_t layer : kFlavorLayers) m_aLayers[layer].SetFade(kFadeStart, kFadeEnd, 255, 0);
  }
}

// A step the brand does not offer counts as done: a brand with neither flavor nor water is
// complete as soon as it is chosen.
bool ivramainpg::IsChoiceComplete() const {
  return m_Choice.m_uSelection && (m_Choice.m_uFlavorChosen || !m_Choice.m_uFlavorOffered) &&
         (m_Choice.m_uWaterChosen || !m_Choice.m_uWaterOffered);
}

// Turns the choice into button states and must follow each change to m_Choice, m_uStory or the
// slots. The states are 0 available, 1 not yet its turn, 2 chosen, 3 another brand chosen, 4 to 6
// the sold-out forms of 0, 1 and 3, and 7 not offered.
void ivramainpg::UpdateButtons() {
  m_Content.SetVisible(m_uStory == 0);
  m_StoryImg1.SetVisible(m_uStory == 1);
  m_StoryImg2.SetVisible(m_uStory == 2);

  for (uint32_t k = 0; k < POSITION_COUNT; ++k) {
    int32_t state = 0;
    if (m_aiBrandSlot[k] < 0)
      state = 7;
    else if (m_Choice.m_uSelection)
      state = m_Choice.m_uPosition == k ? 2 : 3;
    // During the intro the choice is ignored and each brand shows as 1 or 5. An empty position
    // counts as sold out here, but its layers are disabled anyway.
    if (m_iFrame >= 0) {
      state = IsPositionSoldOut(1, k) ? 5 : 1;
    } else if (state != 2 && state != 7 && IsPositionSoldOut(1, k)) {
      state = state == 1 ? 5 : state == 3 ? 6 : 4;
    }
    m_apBrand[k]->SetState(state, 0);
    m_apLabel[k]->SetState(state, 0);
  }

  for (uint32_t c = 0; c < 2; ++c) {
    int32_t state;
    if (m_iFlavorSlot < 0 || !m_Choice.m_uFlavorOffered)
      state = 7;
    else if (m_Choice.m_uFlavorChosen && m_Choice.m_uFlavorChoice == c)
      state = 2;
    else
      state = m_Choice.m_uSelection ? 0 : 1;
    // Only choice 1 uses the flavor valve, so choice 0 cannot sell out. Excluding state 7 also
    // guarantees that the slot is not negative at this call.
    if (c == 1 && state != 7 && state != 2 && so::IsFlavorSoldOut(static_cast<uint32_t>(m_iFlavorSlot)))
      state = state == 1 ? 5 : 4;
    m_apFlavor[c]->SetState(state, 0);
  }

  for (uint32_t c = 0; c < WATER_COUNT; ++c) {
    int32_t state;
    if (!m_auWaterTypeShown[c] || !m_Choice.m_uWaterOffered) {
      state = 7;
    } else if (m_Choice.m_uWaterChosen && m_Choice.m_uWaterChoice == c) {
      state = 2;
    } else {
      bool soldOut = IsWaterTypeSoldOut(c);
      // Water waits for the brand and for an offered flavor: with the flavor still open, a
      // sold-out water shows 5, and once the flavor is chosen it shows 4.
      bool waiting = !m_Choice.m_uSelection || (m_Choice.m_uFlavorOffered && !m_Choice.m_uFlavorChosen);
      state = waiting ? (soldOut ? 5 : 1) : (soldOut ? 4 : 0);
    }
    m_apWater[c]->SetState(state, 0);
  }

  if (!pour::IsIdle() || m_Choice.m_uPourRequested)
    m_Pour.SetState(2, 0);
  else
    m_Pour.SetState(IsChoiceComplete() ? 0 : 1, 0);

  m_Story1.SetState(m_uStory == 1 ? 2 : 0, 0);
  m_Story2.SetState(m_uStory == 2 ? 2 : 0, 0);
}

// An unknown kind, a bad position or an empty slot counts as sold out. A brand with a choice of
// water needs its own valve and at least one of its two waters: still empty but sparkling left
// means it can be sold.
bool ivramainpg::IsPositionSoldOut(uint32_t kind, uint32_t position) {
  if (kind != 1 || position >= POSITION_COUNT || m_aiBrandSlot[position] < 0) return true;
  int32_t valve = BrandValve(position);
  cfgvalve& record = vCfgSetting.GetValveOrSpare(valve);
  if (!record.GetExtraCarb()) return so::IsBrandSoldOut(static_cast<uint32_t>(m_aiBrandSlot[position]));
  if (valve < 0 || so::IsValveSoldOut(static_cast<uint32_t>(valve))) return true;
  int32_t still = vCfgSetting.GetBrandWaterValve(static_cast<uint32_t>(valve), 0);
  if (still >= 0 && !so::IsValveSoldOut(static_cast<uint32_t>(still))) return false;
  int32_t sparkling = vCfgSetting.GetBrandWaterValve(static_cast<uint32_t>(valve), 1);
  return sparkling < 0 || so::IsValveSoldOut(static_cast<uint32_t>(sparkling));
}

// With a water-choosing brand selected, only that brand's valve for the type decides. Otherwise
// the type is available as long as one shown brand can still pour it.
bool ivramainpg::IsWaterTypeSoldOut(uint32_t c) {
  if (c >= WATER_COUNT) return true;
  const uint32_t t = kWaterType[c];
  if (m_Choice.m_uSelection) {
    int32_t valve = BrandValve(m_Choice.m_uPosition);
    if (vCfgSetting.GetValveOrSpare(valve).GetExtraCarb()) {
      int32_t water = vCfgSetting.GetBrandWaterValve(static_cast<uint32_t>(valve), t);
      return water < 0 || so::IsValveSoldOut(static_cast<uint32_t>(water));
    }
  }
  for (uint32_t k = 0; k < POSITION_COUNT; ++k) {
    int32_t valve = BrandValve(k);
    if (valve < 0 || !vCfgSetting.GetValveOrSpare(valve).GetExtraCarb()) continue;
    int32_t water = vCfgSetting.GetBrandWaterValve(static_cast<uint32_t>(valve), t);
    if (water >= 0 && !so::IsValveSoldOut(static_cast<uint32_t>(water))) return false;
  }
  return true;
}

void ivramainpg::CheckSoldOut() {
  if (m_Choice.m_uSelection) {
    const uint32_t k = m_Choice.m_uPosition;
    // Losing the brand takes the flavor and water choices with it, because they were made for that
    // brand.
    if (m_aiBrandSlot[k] < 0 || IsPositionSoldOut(1, k)) ClearChoice();
    return;
  }
  if (m_Choice.m_uFlavorChosen && m_Choice.m_uFlavorChoice == 1 &&
      (m_iFlavorSlot < 0 || so::IsFlavorSoldOut(static_cast<uint32_t>(m_iFlavorSlot)))) {
    m_Choice.m_uFlavorChosen = 0;
    if (m_Choice.m_uFlavorOffered) {
      m_Choice.m_uWaterChosen = 0;
      return;
    }
  }
  if (m_Choice.m_uWaterChosen && IsWaterTypeSoldOut(m_Choice.m_uWaterChoice)) m_Choice.m_uWaterChosen = 0;
}

// Flavor and water are marked as offered although no brand is chosen, so that their buttons show
// as waiting (state 1) instead of disappearing (state 7). The pour request is not part of this
// reset; callers clear it themselves.
void ivramainpg::ClearChoice() {
  m_Choice.m_uSelection = 0;
  m_Choice.m_uPosition = 0;
  m_Choice.m_uFlavorOffered = 1;
  m_Choice.m_uWaterOffered = 1;
  m_Choice.m_auWaterTypeOffered[0] = m_Choice.m_auWaterTypeOffered[1] = 1;
  m_Choice.m_uFlavorChosen = 0;
  m_Choice.m_uWaterChosen = 0;
  m_Choice.m_uFlavorChoice = 0;
  m_Choice.m_uWaterChoice = 0;
}

// Kind 1 with a valid position chooses a brand; anything else clears the choice, which is what
// Select(0, 0) is used for.
void ivramainpg::Select(uint32_t kind, uint32_t position) {
  if (kind == 1 && position < POSITION_COUNT) {
    if (!(m_Choice.m_uSelection && m_Choice.m_uPosition == position)) ChooseBrand(position);
    return;
  }
  ClearChoice();
}

// The brand at the position becomes the choice; earlier choices that fit it stay.
void ivramainpg::ChooseBrand(uint32_t position) {
  int32_t flavorValve = m_iFlavorSlot < 0 ? -1 : vCfgSetting.GetFlavorValve(static_cast<uint32_t>(m_iFlavorSlot));
  int32_t valve = BrandValve(position);
  cfgvalve& record = vCfgSetting.GetValveOrSpare(valve);
  m_Choice.m_uSelection = 1;
  m_Choice.m_uPosition = position;
  m_Choice.m_uWaterOffered = record.GetExtraCarb() ? 1 : 0;
  for (uint32_t t = 0; t < WATER_COUNT; ++t)
    m_Choice.m_auWaterTypeOffered[t] =
        valve >= 0 && vCfgSetting.GetBrandWaterValve(static_cast<uint32_t>(valve), t) >= 0 ? 1 : 0;
  // The page's one flavor is offered only if this brand accepts its valve.
  m_Choice.m_uFlavorOffered = flavorValve >= 0 && record.HasFlavorValve(static_cast<uint32_t>(flavorValve)) ? 1 : 0;
  // Decides only whether an earlier water choice may stay; it does not make one. Going from a
  // brand with flavor and sparkling to one without flavor that has sparkling keeps the water and
  // drops the flavor.
  bool keepWater = m_Choice.m_uWaterOffered && m_Choice.m_auWaterTypeOffered[m_Choice.m_uWaterChoice & 1] &&
                   (m_Choice.m_uFlavorChosen || !m_Choice.m_uFlavorOffered);
  if (!keepWater) m_Choice.m_uWaterChosen = 0;
  if (!m_Choice.m_uFlavorOffered) m_Choice.m_uFlavorChosen = 0;
}

// Shows one intro frame, or the awake page for a negative n. A repeat of the current frame returns
// early, so calling it on every pass costs little.
void ivramainpg::SetFrame(int32_t n) {
  if (n > FRAME_LAST - 1) n = FRAME_LAST;
  if (n == m_iFrame) return;
  Trace("SetFrame(%d)\n", n);
  const bool signChanged = (n < 0) != (m_iFrame < 0);
  m_iFrame = n;
  // UpdateButtons reads the sign of m_iFrame to tell intro from awake, so it runs when the sign
  // flips, and only after the new value is stored.
  if (signChanged) UpdateButtons();
  const uint8_t awake = n < 0;
  // The flavor, water and pour buttons are not layers and take no part in the animation; they
  // appear only when the page is awake.
  for (flexibtn* b : m_apFlavor) b->SetVisible(awake);
  for (flexibtn* b : m_apWater) b->SetVisible(awake);
  m_Pour.SetVisible(awake);
  if (awake) {
    for (uint32_t i = 0; i < LAYER_COUNT; ++i)
      m_aLayers[i].ShowFrame((kLayers[i].flags & ROW_AWAKE) ? FRAME_LAST : FRAME_AWAKE, 0);
    m_Background.SetAlpha(255);
    return;
  }
  for (anim& layer : m_aLayers) layer.ShowFrame(n, 0);
  // Transparent up to frame 28, opaque from 67 on, and linear over the 39 frames between: frame 48
  // gives 20 * 255 / 39 = 130.
  uint8_t alpha = n <= 28 ? 0 : n >= 67 ? 255 : static_cast<uint8_t>((n - 28) * 255 / 39);
  m_Background.SetAlpha(alpha);
}

// Size of a brand button at an intro frame: 0 before 57, then quick growth that levels off, from
// 58 / 148 = 0.39 at frame 57 to 146 / 148 = 0.99 at 74, and 1 afterwards. The table has one entry
// for each of these 18 frames.
float ivramainpg::ScaleCurve(int32_t frame) {
  static const uint8_t kGrowth[18] = {58, 77, 89, 99, 107, 114, 119, 124, 128, 132, 134, 137, 140, 142, 143, 144, 146, 146};
  if (frame < 57) return 0.0f;
  if (frame > 74) return 1.0f;
  return static_cast<float>(kGrowth[frame - 57]) / 148.0f;
}

// Gives a layer another picture at the place and anchor of its table row. The layer number is not
// checked, so it must be below LAYER_COUNT.
void ivramainpg::SetLayerImage(uint32_t layer, uint32_t category, uint32_t slot) {
  const layerrow& row = kLayers[layer];
  m_aLayers[layer].SetImage(&m_Stack, category, slot, (row.flags & ROW_ANCHOR1) ? 1 : 4, row.x, row.y, 0);
  m_aLayers[layer].ShowFrame(FRAME_AWAKE, 1);
}

// Switching on restores the ramp from the layer's table row, not a fade that Arrange may have set;
// a row without a ramp is left as it is.
void ivramainpg::SetLayerFade(uint32_t layer, uint8_t on) {
  const layerrow& row = kLayers[layer];
  if (!on)
    m_aLayers[layer].ClearFade();
  else if (row.ramp)
    m_aLayers[layer].SetFade(row.rampStart, row.rampEnd, row.alphaStart, row.alphaEnd);
}
