// The tower of the pour tests: every valve kind a pour can list, with
// calibrations and ratios that give round flow factors.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cfgsetting.h"

namespace pourtest {

// Valves: 0 B1 FCV brand (soda), 1 B2 LVV brand (LVV still water), 2 W1 FCV
// still, 3 W2 FCV soda, 4 W3 LVV still, 5 F1 FCV flavor, 6 F2 LVV flavor,
// 7 F3 FCV flavor, 8 B3 FCV premix brand, 9 B4 LCV premix brand.
// Brand slots 0..3 = B1, B2, B3, B4; flavor slots 0..2 = F1, F2, F3; water
// slots 0 = W2, 1 = W3. Sold-out input SO1 drives F1.
inline const char* kModel =
    "<machine><attributes><name>Pour tower</name><valvectlcount>1</valvectlcount></attributes><mounts>"
    "<mount id='brand'><accept><type>brand</type><tech>FCV</tech></accept>"
    "<accept><type>brand</type><tech>LVV</tech></accept><accept><type>brand</type><tech>LCV</tech></accept></mount>"
    "<mount id='still'><accept><type>water</type><tech>FCV</tech><water>ncarb</water></accept></mount>"
    "<mount id='soda'><accept><type>soda</type><tech>FCV</tech></accept></mount>"
    "<mount id='lvvwater'><accept><type>water</type><tech>LVV</tech><water>ncarb</water></accept></mount>"
    "<mount id='flavor'><accept><type>flavor</type><tech>FCV</tech></accept>"
    "<accept><type>flavor</type><tech>LVV</tech></accept></mount>"
    "</mounts><valves>"
    "<valve><physical>B1</physical><logical>0</logical><mount>brand</mount><type>brand</type></valve>"
    "<valve><physical>B2</physical><logical>1</logical><logical2>2</logical2><mount>brand</mount><type>brand</type><tech>LVV</tech></valve>"
    "<valve><physical>W1</physical><logical>3</logical><mount>still</mount><type>water</type><water>ncarb</water></valve>"
    "<valve><physical>W2</physical><logical>4</logical><mount>soda</mount><type>soda</type></valve>"
    "<valve><physical>W3</physical><logical>5</logical><logical2>6</logical2><flowmeter>0</flowmeter><mount>lvvwater</mount><type>water</type><tech>LVV</tech></valve>"
    "<valve><physical>F1</physical><logical>7</logical><mount>flavor</mount><type>flavor</type></valve>"
    "<valve><physical>F2</physical><logical>8</logical><logical2>9</logical2><mount>flavor</mount><type>flavor</type><tech>LVV</tech></valve>"
    "<valve><physical>F3</physical><logical>10</logical><mount>flavor</mount><type>flavor</type></valve>"
    "<valve><physical>B3</physical><logical>11</logical><mount>brand</mount><type>brand</type></valve>"
    "<valve><physical>B4</physical><logical>12</logical><logical2>13</logical2><mount>brand</mount><type>brand</type><tech>LCV</tech></valve>"
    "</valves></machine>";

inline std::string Valve(const char* phys, const char* body) {
  return std::string("<valve><physical>") + phys + "</physical>" + body + "</valve>";
}

inline std::string Settings() {
  return "<settings><timing><dispenseto>30000</dispenseto></timing><valves>" +
         Valve("B1", "<type>brand</type><tech>FCV</tech><brand>cola</brand><water>carb</water>") +
         Valve("B2", "<type>brand</type><tech>LVV</tech><brand>lemon-lime</brand><water>ncarb</water>") +
         Valve("W1", "<type>water</type><tech>FCV</tech><water>ncarb</water>") +
         Valve("W2", "<type>water</type><tech>FCV</tech><water>carb</water>") +
         Valve("W3", "<type>water</type><tech>LVV</tech><water>ncarb</water>") +
         Valve("F1", "<type>flavor</type><tech>FCV</tech><flavor>cherry</flavor>") +
         Valve("F2", "<type>flavor</type><tech>LVV</tech><flavor>vanilla</flavor>") +
         Valve("F3", "<type>flavor</type><tech>FCV</tech><flavor>lime</flavor>") +
         Valve("B3", "<type>brand</type><tech>FCV</tech><brand>iced-tea</brand>") +
         Valve("B4", "<type>brand</type><tech>LCV</tech><brand>root-beer</brand>") +
         "</valves><so><so1><valve>F1</valve></so1></so><waterbtns><soda>W2</soda><water>W3</water></waterbtns></settings>";
}

// Flow factors: B1 50/5 = 10, B2 0.5 x 197.15686, W1 60, W2 50, F1 60/20 = 3,
// F3 60/10 = 6, B3 12; W3, F2 and B4 have none.
inline void Calibrate() {
  ASSERT_TRUE(vCfgSetting.GetValve(2).SetCalibration(0, 60));
  ASSERT_TRUE(vCfgSetting.GetValve(3).SetCalibration(0, 50));
  ASSERT_TRUE(vCfgSetting.GetValve(4).SetCalibration(0, 1));
  ASSERT_TRUE(vCfgSetting.GetValve(1).SetCalibration(0, 0.5f));
  ASSERT_TRUE(vCfgSetting.GetValve(8).SetCalibration(0, 12));
  // Loading only picks water types that have a valve; premix is set here.
  vCfgSetting.GetValve(8).SetCarbonation(cfgcarb::PREMIX);
  vCfgSetting.GetValve(9).SetCarbonation(cfgcarb::PREMIX);
  vCfgSetting.GetValve(0).SetRatio(5);
  vCfgSetting.GetValve(1).SetRatio(5);
  vCfgSetting.GetValve(5).SetRatio(20);
  vCfgSetting.GetValve(6).SetRatio(25);
  vCfgSetting.GetValve(7).SetRatio(10);
  vCfgSetting.GetValve(8).SetRatio(4);
}

}  // namespace pourtest
