// The consumer home page: three brand positions, the flavor, water and pour
// buttons, two story buttons with their full-screen sheets, and a keyframed
// intro of 21 animation layers, on a screen turned a quarter turn (all
// positions are frame-buffer points; layers resolve anchors with the
// orientation flags 5).
//
// Shown (MSG_SHOW), the page reads which brands go to its three positions,
// which flavor it offers and which water types exist (Arrange), and wakes at
// once. After every change of the choice, the sold-out state or the
// animation frame, UpdateButtons gives each button its layout state:
// 0 ready, 1 not available yet, 2 chosen, 3 another brand chosen, 4 sold
// out, 5 sold out and not available, 6 sold out while another brand is
// chosen, 7 hidden.
//
// anim: one layer of the home page's keyframed intro. A layer shows one thing
// (an image, a sprite-sheet animation or an attached button) and computes its
// state for any global frame, 0 to 106, or -1 for "off": visibility, sprite
// frame, alpha ramp, offset along a straight motion and scale. The page
// drives every layer with one frame number; a layer repaints only when its
// state for the new frame differs from the one for the old frame.
//
// Coordinates are the frame buffer's; anchors and logical sizes are resolved
// with the orientation flags 5 (rotate and mirror x), the home page's quarter
// turn. A sprite layer's frames are placed from the sheet's origin corner on
// the screen's top-right pixel (x + 1023). Main thread only.
#pragma once

#include <cstdint>

#include "controls/clicknet.h"
#include "controls/flexibtn.h"
#include "controls/scaleimg.h"
#include "controls/security.h"
#include "pages/page.h"
#include "pages/spriteframes.h"
#include "winman/control.h"
#include "winman/simplecontrols.h"

class myscrnman;

class ivramainpg : public page {
 public:
  class anim : public control {
   public:
    // Flag bits.
    static constexpr uint32_t FLAG_BEFORE = 1;      // before the first sprite frame, show frame 0
    static constexpr uint32_t FLAG_HOLD = 2;        // after the last sprite frame, hold it
    static constexpr uint32_t FLAG_SPRITE = 4;      // a sprite layer
    static constexpr uint32_t FLAG_FADE = 8;        // alpha ramp active
    static constexpr uint32_t FLAG_MOTION = 0x10;   // motion active
    static constexpr uint32_t FLAG_ENABLED = 0x20;  // clear: the layer and its control stay hidden
    static constexpr uint32_t FLAG_CURVE = 0x40;    // scale curve active
    static constexpr uint32_t FLAG_CONTROL = 0x80;  // a control layer
    static constexpr uint32_t FLAGS_GIVEN = FLAG_BEFORE | FLAG_HOLD;  // what the Set* calls take

    static constexpr int32_t FRAME_OFF = -1;
    static constexpr uint32_t SHEET_ORIENTATION = 2;  // the home page's sprite sheets
    static constexpr int32_t SHEET_ORIGIN_X = 1023;   // the sheet's origin corner on the screen

    // The scale of a global frame (-1 included).
    typedef float (*curvefn)(int32_t frame);

    // No parent, visual, enabled only, frame -1, no image, control or frames.
    anim();
    ~anim() override;
    void DeleteThis() override { delete this; }

    // Brings the layer to global frame f (negative counts as -1); repaints
    // only on a change unless forced.
    void ShowFrame(int32_t frame, uint8_t force);
    // The current sprite frame from the sheet, or the whole image, blended
    // with the current alpha into (0, 0, w, h) (stretched with a curve).
    // Nothing for a control layer or a hidden frame.
    void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
    // MSG_IMAGES_RELOADED sharing a bit with the layer's category: a sprite
    // layer reloads its frames; the frame is re-applied; answers 1. Anything
    // else goes to control::OnMessage.
    uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;
    // The sprite frame index of a global frame (sprite layers), else 0.
    int32_t GetFrameIndex(int32_t frame) const;

    // Each setter re-applies the current frame (as ShowFrame (current, force)).
    // The layer is re-parented under parent (control::SetParent). flags: bits
    // FLAG_BEFORE and FLAG_HOLD.
    void SetImage(control* parent, uint32_t category, uint32_t slot, uint32_t anchor, int32_t x, int32_t y,
                  uint32_t flags);
    // Loads the frames (orientation 2); the position becomes the centre of the
    // last frame, moved right by 1023 ((0, 0) without frames); anchor 4.
    void SetSprite(control* parent, uint32_t category, uint32_t slot, int32_t firstFrame, uint32_t flags);
    // The control (not owned) is placed with flexibtn::Place at the layer's
    // position, z, scale, alpha and mapped anchor.
    void SetControl(control* parent, flexibtn* ctl, uint32_t anchor, int32_t x, int32_t y, uint32_t flags);
    // Alpha a0 up to frame start, a1 from frame end on, linear between.
    // Nothing when unchanged.
    void SetFade(int32_t start, int32_t end, uint8_t a0, uint8_t a1);
    void ClearFade();
    // Offset (0, 0) up to frame start, (target - position) from frame end on.
    // Nothing when unchanged.
    void SetMotion(int32_t start, int32_t end, int32_t targetX, int32_t targetY);
    void ClearMotion();
    // Recomputes a sprite layer's position and the offset; re-applies nothing.
    void UpdateMotion();
    // Null clears; the same function does nothing.
    void SetCurve(curvefn curve);
    void ClearCurve();
    // Sets or clears FLAG_ENABLED.
    void SetEnabled(uint8_t enabled);
    // The rectangle the layer covers at its own position, scale and alpha
    // aside, moved by the full motion offset when motion is active.
    void GetBounds(rect* out) const;

    uint32_t GetFlags() const { return m_uFlags; }
    int32_t GetFrame() const { return m_iFrame; }
    int32_t GetIndex() const { return m_iIndex; }
    uint8_t GetAlpha() const { return m_uAlpha; }
    flexibtn* GetControl() const { return m_pControl; }
    const spriteframes& GetFrames() const { return m_frames; }
    int32_t GetX() const { return m_iX; }
    int32_t GetY() const { return m_iY; }

   private:
    struct offset {
      int32_t dx, dy;
    };
    uint8_t AlphaAt(int32_t f) const;
    offset OffsetAt(int32_t f) const;
    float ScaleAt(int32_t f) const;
    // The sheet image or the layer's image.
    const gfxdc& Image() const;
    void PlaceSprite();
    void Reapply() { ShowFrame(m_iFrame, 1); }
    void Hide();

    uint32_t m_uCategory;
    uint32_t m_uSlot;
    flexibtn* m_pControl;
    uint32_t m_uFlags;
    uint32_t m_uAnchor;
    int32_t m_iX, m_iY;
    int32_t m_iFirstFrame;
    int32_t m_iMotionStart, m_iMotionEnd;
    int32_t m_iTargetX, m_iTargetY;
    int32_t m_iOffsetX, m_iOffsetY;
    int32_t m_iFadeStart, m_iFadeEnd;
    uint8_t m_uAlphaStart, m_uAlphaEnd;
    uint8_t m_uAlpha;
    int32_t m_iFrame;
    int32_t m_iIndex;
    curvefn m_pfnCurve;
    spriteframes m_frames;

  };

  static constexpr uint32_t LAYER_COUNT = 21;
  static constexpr uint32_t POSITION_COUNT = 3;
  static constexpr uint32_t WATER_COUNT = 2;
  static constexpr int32_t FRAME_LAST = 106;
  static constexpr int32_t FRAME_AWAKE = -1;
  static constexpr int32_t FRAME_UNSHOWN = -2;  // before the first showing
  // Button ids.
  static constexpr uint32_t ID_FLAVOR = 100;  // 100 natural, 101 the flavor
  static constexpr uint32_t ID_WATER = 200;   // 200 still, 201 sparkling
  static constexpr uint32_t ID_POUR = 300;
  static constexpr uint32_t ID_STORY = 301;   // 301 and 302
  // Tint of the brand labels and the choice buttons (multiply).
  static constexpr uint32_t TINT = 0xFF9BFF5Eu;

  // Screen shift: the content stack steps through 21 offsets, one every 30
  // minutes, so no picture stands on the same pixels for hours.
  static constexpr uint32_t SHIFT_STEPS = 21;
  static constexpr uint32_t SHIFT_MS = 1800000;
  // Hidden service gestures, on cells of 146 x 154 frame-buffer pixels: a
  // press of more than 5 s in the bottom cell of the right edge opens the
  // keypad for a simple login or the sleep passcode; a slide from there up
  // the edge to the top cell, resting 1.5 s, turns gesture mode on for 10 s,
  // in which taps on the four corner cells (any order) open the keypad for
  // a normal login.
  static constexpr int32_t CELL_W = 146;
  static constexpr int32_t CELL_H = 154;
  static constexpr int32_t EDGE_COLUMN = 6;
  static constexpr int32_t BOTTOM_ROW = 4;
  static constexpr uint32_t SLIDE_STEPS = 5;
  static constexpr uint32_t LONG_PRESS_MS = 5000;
  static constexpr uint32_t SLIDE_REST_MS = 1500;
  static constexpr uint32_t GESTURE_MODE_MS = 10000;
  static constexpr uint32_t ALL_CORNERS = 15;
  struct cell {
    int32_t iColumn, iRow;
    bool operator==(const cell& o) const { return iColumn == o.iColumn && iRow == o.iRow; }
    bool operator!=(const cell& o) const { return !(*this == o); }
  };

  // Wake states.
  static constexpr uint32_t ASLEEP = 0;
  static constexpr uint32_t WAKING = 1;
  static constexpr uint32_t AWAKE = 2;

  // The choice and arrangement, for those who look at the page from outside.
  struct choice {
    uint32_t m_uSelection;      // 1: a brand is chosen
    uint32_t m_uPosition;       // its position, 0..2
    uint8_t m_uFlavorOffered;   // the chosen brand takes the page's flavor
    uint8_t m_uFlavorChosen;
    uint32_t m_uFlavorChoice;   // 0 natural, 1 the flavor
    uint8_t m_uWaterOffered;    // the chosen brand has extra carbonation
    uint8_t m_uWaterChosen;
    uint32_t m_uWaterChoice;    // 0 still, 1 sparkling
    uint8_t m_uPourRequested;
    uint8_t m_auWaterTypeOffered[WATER_COUNT];
  };

  // Builds every control and layer (nothing visible, every button in state
  // 7) and, the first time in the process, the five button descriptors.
  explicit ivramainpg(myscrnman* manager);
  // Deletes the ten heap buttons (brand buttons and labels, flavor and water
  // buttons); the members go in reverse order.
  ~ivramainpg() override;

  // The page stack for screen 0, null for any other.
  controlstack* GetControl(uint32_t screen) override;
  // Registry messages (stack id 0): MSG_SHOW shows the page (answers 1);
  // MSG_SOLDOUT drops choices that became unavailable; MSG_POUR_DONE turns
  // the lights back to idle first; MSG_IMAGES_RELOADED with the background
  // category shows the custom background when there is one; MSG_USB_ADDED,
  // while no pour runs or is requested, wakes the page at once and opens
  // the passcode keypad. Notices of the page's own controls (stack id 1):
  // MSG_LOGIN_OK releases the pour; MSG_HOLD, MSG_HOLD_END and MSG_CLICK go
  // to the brand, flavor, water, pour and story rules by the sender's id.
  // Everything but MSG_SHOW answers 0.
  bool OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) override;
  // Every frame: auto-sleep, going idle into the saver video, the brand
  // time-out, the intro (34 ms a frame, frames skipped when late) and the
  // start of a requested pour.
  void OnFrame(uint32_t stackId) override;
  // Asleep, any event starts the intro and is not taken; while waking a
  // press is not taken. Awake: gesture mode takes everything; otherwise a
  // touch beside the buttons (no pour running) drops the choice unless a
  // story is shown, and the edge cells take the long press and the slide.
  bool OnInput(uint32_t stackId, bool handled, inputevent& ev) override;
  // Input in gesture mode: every gesture is taken; taps and drag starts
  // collect the corner bits ("gest %u" on standard output), another cell
  // starts over.
  bool OnGesture(inputevent& ev);
  // The gesture cell of an event's point.
  static cell GestureCell(const inputevent& ev);

  // The MSG_SHOW handler: locked out, the locked page is shown instead;
  // else lights, sold-out state, arrangement, a cleared choice, the video
  // window (the page stack's rectangle, mode 5) and the page awake at once.
  void OnShow();
  // Brands to positions, layer fades and motions, the water types shown,
  // the flavor offered and the brand and flavor images.
  void Arrange();
  // Visibility of the content and story sheets and the state of every button.
  void UpdateButtons();
  // Kind 1 chooses the brand at the position (nothing when it is already
  // chosen); any other kind or position clears the choice. Buttons are not
  // updated.
  void Select(uint32_t kind, uint32_t position);
  // Releases the pour, drops the request, the story and the choice. Buttons
  // are not updated.
  void CancelChoice();
  // A pour runs or is requested.
  bool IsPourPending() const;
  // false: the intro starts (waking); true: awake at once, the saver video
  // hidden.
  void Wake(bool finished);
  // Asleep: the pour released, the choice and the story dropped, the keypad
  // hidden, the saver video shown and intro frame 0.
  void Idle();
  // True for a kind other than 1, a position above 2 or without a brand;
  // else whether that brand can pour.
  bool IsPositionSoldOut(uint32_t kind, uint32_t position);
  // Whether water button c (0 still, 1 sparkling) can pour: for the chosen
  // brand when it has extra carbonation, else for any brand on the page.
  bool IsWaterTypeSoldOut(uint32_t c);
  // Drops a brand, flavor or water choice that became unavailable.
  void CheckSoldOut();
  // Global intro frame n (0..106, above 105 counts as 106) or the awake
  // state (n negative); logs "SetFrame(%d)" once per change.
  void SetFrame(int32_t n);
  // The brand buttons' scale at global frame f: 0 below 57, 1 above 74, the
  // growth curve between.
  static float ScaleCurve(int32_t frame);

  // A layer back as an image layer of its table row, with another image.
  void SetLayerImage(uint32_t layer, uint32_t category, uint32_t slot);
  // The table row's alpha ramp on or off.
  void SetLayerFade(uint32_t layer, uint8_t on);

  // Views for tests and tools.
  anim& Layer(uint32_t i) { return m_aLayers[i]; }
  flexibtn* BrandButton(uint32_t k) const { return m_apBrand[k]; }
  flexibtn* BrandLabel(uint32_t k) const { return m_apLabel[k]; }
  flexibtn* FlavorButton(uint32_t c) const { return m_apFlavor[c]; }
  flexibtn* WaterButton(uint32_t c) const { return m_apWater[c]; }
  flexibtn& PourButton() { return m_Pour; }
  flexibtn& StoryButton(uint32_t i) { return i ? m_Story2 : m_Story1; }
  scaleimg& StoryImage(uint32_t i) { return i ? m_StoryImg2 : m_StoryImg1; }
  scaleimg& Background() { return m_Background; }
  controlstack& Content() { return m_Content; }
  security& Keypad() { return m_Keypad; }
  const choice& GetChoice() const { return m_Choice; }
  choice& Choice() { return m_Choice; }
  int32_t GetBrandSlot(uint32_t k) const { return m_aiBrandSlot[k]; }
  int32_t GetFlavorSlot() const { return m_iFlavorSlot; }
  uint8_t IsWaterTypeShown(uint32_t c) const { return m_auWaterTypeShown[c]; }
  int32_t GetFrame() const { return m_iFrame; }
  uint32_t GetWakeState() const { return m_uWakeState; }
  uint32_t GetStory() const { return m_uStory; }
  uint8_t IsGestureMode() const { return m_uGestureMode; }
  uint32_t GetShiftStep() const { return m_uShiftStep; }
  // The five descriptors (story, brand, label, choice, pour), once built.
  static const flexidesc* Descriptor(uint32_t i);

 private:
  struct layerrow;
  static const layerrow kLayers[LAYER_COUNT];

  void ClearChoice();
  void ChooseBrand(uint32_t position);
  bool IsChoiceComplete() const;
  // The brand valve of a position (-1 without a brand).
  int32_t BrandValve(uint32_t position) const;
  // No pour runs and none is requested.
  bool IsPourIdle() const;
  void OnBrandButton(int32_t code, uint32_t position);
  void OnFlavorButton(int32_t code, uint32_t id);
  void OnWaterButton(int32_t code, uint32_t id);
  void OnPourButton(int32_t code);
  void OnStoryButton(int32_t code, uint32_t id);
  void StartPour();
  // One step of the screen shift when its 30 minutes are up.
  void Shift();
  // The slide up the right edge, one drag move at a time.
  void SlideStep(const cell& at);

  myscrnman* m_pManager;
  pagestack m_Stack;
  controlfill m_Backdrop;
  scaleimg m_Background;
  controlstack m_Content;
  anim m_aLayers[LAYER_COUNT];
  flexibtn* m_apBrand[POSITION_COUNT];
  flexibtn* m_apLabel[POSITION_COUNT];
  flexibtn* m_apFlavor[2];
  flexibtn* m_apWater[WATER_COUNT];
  flexibtn m_Pour;
  scaleimg m_StoryImg1;
  scaleimg m_StoryImg2;
  flexibtn m_Story1;
  clicknet m_StoryNet1;
  flexibtn m_Story2;
  clicknet m_StoryNet2;
  security m_Keypad;

  uint8_t m_uGestureMode;
  uint32_t m_uGestureTime;
  uint32_t m_uGestureStep;
  uint32_t m_uWakeState;
  int32_t m_iFrame;
  uint32_t m_uWakeStart;
  uint32_t m_uStory;
  choice m_Choice;
  uint32_t m_uShiftStep;
  uint32_t m_uShiftTime;
  int32_t m_aiBrandSlot[POSITION_COUNT];
  uint8_t m_auWaterTypeShown[WATER_COUNT];
  int32_t m_iFlavorSlot;
};
