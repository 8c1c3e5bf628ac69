// The channel texts of both I/O generations, in entry order per unit and kind.
#include "refdata/hard_define.h"

namespace tarvel::refdata {

// Fills the texts of the first table set. SetHard2Names gives a whole ordered list of channel
// texts for indices 0 and 1. Indices 2 and 3 are first sized in bytes with SetHard2Bytes, and then
// SetHard2Bit names bits one at a time. The method only passes string literals and small integers
// to these setters. A change here therefore changes only which text is recorded for a channel or a
// bit position.
void THardDefine::BuildHard2() {
  // Index 0 gets 64 texts, and a text's place in the list is its channel number. Inserting or
  // removing an entry shifts every later channel. Entry 47 and entries 49 to 63 are a single space
  // rather than an empty string, so unused slots still carry a one-character text.
  SetHard2Names(0, {"Probe Current",
                    "CL HV Current",
                    "CL HV Voltage",
                    "OL HV Current",
                    "OL HV Voltage",
                    "PMT HV",
                    "SED HV Current",
                    "SED HV Voltage",
                    "MCP IN2",
                    "MCP OUT2",
                    "PHOS 2",
                    "AlignX",
                    "AlignX-",
                    "AlignY",
                    "AlignY-",
                    "StigmaX1",
                    "StigmaX2",
                    "StigmaX1-",
                    "StigmaX2-",
                    "StigmaY1",
                    "StigmaY2",
                    "StigmaY1-",
                    "StigmaY2-",
                    "Def X",
                    "Def X-",
                    "Def Y",
                    "Def Y-",
                    "Blanking",
                    "MCP IN1",
                    "MCP OUT1",
                    "PHOS 1",
                    "PULLER",
                    "PE",
                    "IP1",
                    "IP2",
                    "IP3",
                    "EGUN OL",
                    "EGUN CL",
                    "EGUN Emi",
                    "EGUN Def X",
                    "EGUN Def X-",
                    "EGUN Def Y",
                    "EGUN Def Y-",
                    "EGUN AccV",
                    "EGUN Fil Cur.",
                    "GRID1",
                    "GRID2",
                    " ",
                    "MAP HV",
                    " ",
                    " ",
                    " ",
                    " ",
                    " ",
                    " ",
                    " ",
                    " ",
                    " ",
                    " ",
                    " ",
                    " ",
                    " ",
                    " ",
                    " "});
  // Index 1 gets 32 texts, again by position: CL is channel 0 and EGUN Fil is channel 27. Slots 28
  // to 31 are single spaces.
  SetHard2Names(1, {"CL",
                    "OL Coarce",
                    "OL Fine",
                    "OL Super Fine",
                    "StigmaX",
                    "StigmaY",
                    "Fine Shift X",
                    "Fine Shift Y",
                    "Brightness",
                    "Contrast",
                    "AlignX",
                    "AlignY",
                    "AlignTX",
                    "AlignTY",
                    "EGUN POS-X",
                    "EGUN POS-Y",
                    "GRID1",
                    "EGUN OL",
                    "EGUN CL",
                    "EGUN Emi",
                    "GRID2",
                    "Gamma",
                    "MCP IN1",
                    "MCP OUT1",
                    "MCP IN2",
                    "MCP OUT2",
                    "Aperture HV",
                    "EGUN Fil",
                    " ",
                    " ",
                    " ",
                    " "});
  // Index 2 is sized at 4 bytes before any of its bits are named. Every SetHard2Bit for it uses a
  // byte from 0 to 3 and a bit from 0 to 7, passed as (index, byte, bit, text). Within each byte
  // the calls run from the highest bit down.
  SetHard2Bytes(2, 4);
  // Byte 0 names bits 7 and 6 and then 4 down to 0. Bit 5 gets no text here.
  SetHard2Bit(2, 0, 7, "MCP2 OverLoad");
  SetHard2Bit(2, 0, 6, "MCP1 OverLoad");
  SetHard2Bit(2, 0, 4, "SED OverLoad");
  SetHard2Bit(2, 0, 3, "CL OverLoad");
  SetHard2Bit(2, 0, 2, "OL OverLoad");
  SetHard2Bit(2, 0, 1, "Power Normal");
  SetHard2Bit(2, 0, 0, "IAU Censor Alarm");
  SetHard2Bit(2, 1, 7, "MAP Hv Normal");
  SetHard2Bit(2, 1, 6, "Baking Unit ON");
  SetHard2Bit(2, 1, 5, "Gas Gun Sensor Alarm");
  SetHard2Bit(2, 1, 4, "Gas Gun Temp ctrl. Alarm");
  SetHard2Bit(2, 1, 3, "VP4500 Writing");
  SetHard2Bit(2, 1, 2, "VP4500 Paper Alarm");
  SetHard2Bit(2, 1, 1, "VP4500 Ready");
  SetHard2Bit(2, 1, 0, "VP4500 Connect");
  // Byte 2 names only bits 5 to 0, and byte 3 below names only bits 2 and 1. The upper bits of
  // both bytes get no text from this method.
  SetHard2Bit(2, 2, 5, "Rack Fan Alarm");
  SetHard2Bit(2, 2, 4, "Stage Unit Alarm");
  SetHard2Bit(2, 2, 3, "Disk Unit Fan Alarm");
  SetHard2Bit(2, 2, 2, "CPU Unit Tmp. Alarm");
  SetHard2Bit(2, 2, 1, "I/F Power Alarm");
  SetHard2Bit(2, 2, 0, "Power Sync.");
  SetHard2Bit(2, 3, 2, "ION Cover Close");
  SetHard2Bit(2, 3, 1, "EGUN AccV ON");
  // Index 3 is sized at 10 bytes, but the calls below use byte indices 0 to 8 only, so byte 9
  // receives no bit texts here. As with index 2, the byte size is set before any bit.
  SetHard2Bytes(3, 10);
  // Byte 0 names bits 6 to 0 and leaves bit 7 without a text; byte 1 below skips bit 7 as well.
  SetHard2Bit(3, 0, 6, "Gamma");
  SetHard2Bit(3, 0, 5, "WOB Freq1");
  SetHard2Bit(3, 0, 4, "WOB Freq2");
  SetHard2Bit(3, 0, 3, "CPD ION");
  SetHard2Bit(3, 0, 2, "CL Wobbling");
  SetHard2Bit(3, 0, 1, "Wobbler ON");
  SetHard2Bit(3, 0, 0, "CL Power");
  SetHard2Bit(3, 1, 6, "Probe Amp Polarity");
  SetHard2Bit(3, 1, 5, "Probe Amp Range");
  SetHard2Bit(3, 1, 4, "Blanking");
  SetHard2Bit(3, 1, 3, "SEI Mod1");
  SetHard2Bit(3, 1, 2, "SEI Mod2");
  SetHard2Bit(3, 1, 1, "SEI Mod3");
  SetHard2Bit(3, 1, 0, "Light Int. Cancel");
  // Byte 2 is the first byte with all eight bits named. WOB Amp1 is at bit 7 and WOB Amp8 at bit
  // 0, so the label number rises as the bit number falls.
  SetHard2Bit(3, 2, 7, "WOB Amp1");
  SetHard2Bit(3, 2, 6, "WOB Amp2");
  SetHard2Bit(3, 2, 5, "WOB Amp3");
  SetHard2Bit(3, 2, 4, "WOB Amp4");
  SetHard2Bit(3, 2, 3, "WOB Amp5");
  SetHard2Bit(3, 2, 2, "WOB Amp6");
  SetHard2Bit(3, 2, 1, "WOB Amp7");
  SetHard2Bit(3, 2, 0, "WOB Amp8");
  SetHard2Bit(3, 3, 7, "MAP Power");
  SetHard2Bit(3, 3, 6, "Def Filter1");
  SetHard2Bit(3, 3, 5, "Def Filter2");
  SetHard2Bit(3, 3, 4, "Def Out");
  SetHard2Bit(3, 3, 3, "ST Filter Off");
  SetHard2Bit(3, 3, 2, "ST Scan");
  SetHard2Bit(3, 3, 1, "AL Filter Off");
  SetHard2Bit(3, 3, 0, "AL Scan");
  // Byte 4 names only its low four bits, 3 to 0.
  SetHard2Bit(3, 4, 3, "MCP2 Power");
  SetHard2Bit(3, 4, 2, "MCP1 Power");
  SetHard2Bit(3, 4, 1, "SED Power");
  SetHard2Bit(3, 4, 0, "PMT Power");
  // The Scan X labels are split across two bytes. X5 to X12 fill byte 5 from bit 7 to bit 0, while
  // X1 to X4 sit in bits 3 to 0 of byte 7 further down. Moving either group changes where the
  // whole run of Scan X labels lands.
  SetHard2Bit(3, 5, 7, "Scan X5");
  SetHard2Bit(3, 5, 6, "Scan X6");
  SetHard2Bit(3, 5, 5, "Scan X7");
  SetHard2Bit(3, 5, 4, "Scan X8");
  SetHard2Bit(3, 5, 3, "Scan X9");
  SetHard2Bit(3, 5, 2, "Scan X10");
  SetHard2Bit(3, 5, 1, "Scan X11");
  SetHard2Bit(3, 5, 0, "Scan X12");
  // Byte 6 is named in full, bits 7 to 0.
  SetHard2Bit(3, 6, 7, "CPU Power OFF");
  SetHard2Bit(3, 6, 6, "PAT Light1");
  SetHard2Bit(3, 6, 5, "PAT Light2");
  SetHard2Bit(3, 6, 4, "PAT Light3");
  SetHard2Bit(3, 6, 3, "Temp. Power");
  SetHard2Bit(3, 6, 2, "EGUN Power");
  SetHard2Bit(3, 6, 1, "IAU Power");
  SetHard2Bit(3, 6, 0, "IGC Power");
  // Byte 7 leaves bit 7 unnamed. Bits 6 to 4 hold the amplifier and divider labels, ahead of Scan
  // X1 to X4 in bits 3 to 0.
  SetHard2Bit(3, 7, 6, "Scan X AMP");
  SetHard2Bit(3, 7, 5, "Scan X 1/100");
  SetHard2Bit(3, 7, 4, "Scan X 1/10");
  SetHard2Bit(3, 7, 3, "Scan X1");
  SetHard2Bit(3, 7, 2, "Scan X2");
  SetHard2Bit(3, 7, 1, "Scan X3");
  SetHard2Bit(3, 7, 0, "Scan X4");
  // Byte 8 is the last byte given texts: bits 7, 5, 4, 2, 1 and 0, with bits 6 and 3 skipped.
  SetHard2Bit(3, 8, 7, "Temp. Power OFF");
  SetHard2Bit(3, 8, 5, "Buzzer");
  SetHard2Bit(3, 8, 4, "VP4500 Print");
  SetHard2Bit(3, 8, 2, "GRID");
  SetHard2Bit(3, 8, 1, "EGUN Scan1");
  SetHard2Bit(3, 8, 0, "EGUN Scan2");
}

// Fills the second table set unit by unit, from unit 0 to unit 11, each section headed by a
// comment naming the unit. SetCounts comes first with five numbers, one for each kind from 0 to 4.
// SetTitles then gives positional title lists for kinds 0, 1 and 4, and SetAddresses gives
// entry-to-address pairs for kinds 0 and 1. Kinds 2 and 3 are sized in words with SetBitWords, and
// each word then gets an address and texts for its bits.
void THardDefine::BuildHard3() {
  // POWER
  SetCounts(0, {8, 0, 32, 48, 0});
  // Unit 0's counts are 8, 0, 32, 48 and 0. Kind 0 therefore has exactly the 8 titles listed here,
  // and kinds 1 and 4 get none. Each title's place in the list is its entry number, with Vacuum
  // Main as entry 0.
  SetTitles(0, 0,
            {"Vacuum Main", "Vacuum Main 2", "Vacuum Ion", "Vacuum Ion 2", "Vacuum Ion 3",
             "Analog GND.", "Ext. Volt. Input", "Degital VDD"});
  // Addresses are given as {entry, text} pairs rather than as a plain list, so an entry can be
  // left out. Here entries 0 to 7 get 00h to 07h in step. Each address is stored as text, so its
  // suffix and padding are exactly what the literal holds.
  SetAddresses(0, 0,
               {{0, "00h"},
                {1, "01h"},
                {2, "02h"},
                {3, "03h"},
                {4, "04h"},
                {5, "05h"},
                {6, "06h"},
                {7, "07h"}});
  // Kind 2 of unit 0 spans 2 words, which matches the 32 passed to SetCounts for that kind: 2
  // words × 16 bits = 32. The same rule holds for every SetBitWords call in this method; unit 3
  // kind 3, for example, has 6 words and a count of 96. Changing a word count means changing the
  // matching SetCounts number as well.
  SetBitWords(0, 2, 2);
  // Each word gets its own address before its bits are named. Word 0 here names bits 14 down to 0
  // and leaves bit 15 without a text. SetBit takes (unit, kind, word, bit, label) and, optionally,
  // two state texts.
  SetWordAddress(0, 2, 0, "004h");
  // The two trailing texts name the bit's two states. The STAGE SENSOR entry further down has a
  // label reading 0:ON 1:OFF and the texts ON then OFF. Going by it, the first text is for a
  // cleared bit and the second for a set bit, so Ion Chamber Ready reads NG at 0 and READY at 1.
  SetBit(0, 2, 0, 14, "Ion Chamber Ready", "NG", "READY");
  SetBit(0, 2, 0, 13, "Main Chamber Ready", "NG", "READY");
  SetBit(0, 2, 0, 12, "TFE Cmaber Ready", "NG", "READY");
  // Polarity is set per bit, not per word. Cover reads CLOSE at 0 and OPEN at 1, and the vacuum
  // bits just below read OK at 0 and NG at 1. The fan bits 2 to 0 flip the other way, reading
  // ERROR at 0 and OK at 1. A copied line needs its state order checked on its own.
  SetBit(0, 2, 0, 11, "Cover", "CLOSE", "OPEN");
  SetBit(0, 2, 0, 10, "Ion Vacuum", "OK", "NG");
  SetBit(0, 2, 0, 9, "Main Vacuum", "OK", "NG");
  SetBit(0, 2, 0, 8, "TFE Vacuum", "OK", "NG");
  SetBit(0, 2, 0, 7, "PMT Interlock", "FREE", "INTERLOCK");
  SetBit(0, 2, 0, 6, "Gas Temp. Sts.", "OK", "ERROR");
  SetBit(0, 2, 0, 5, "Gas Temp.", "OK", "NG");
  SetBit(0, 2, 0, 4, "Baking Unit Sts.", "OK", "ERROR");
  SetBit(0, 2, 0, 3, "Baking Unit. Temp.", "OK", "NG");
  SetBit(0, 2, 0, 2, "VME Unit Fan.", "ERROR", "OK");
  SetBit(0, 2, 0, 1, "Rack Fan.", "ERROR", "OK");
  SetBit(0, 2, 0, 0, "Stage Fan.", "ERROR", "OK");
  // Word 1 sits at 005h, one past word 0's 004h, and names bits 6 to 0. All seven read ON at 0 and
  // OFF at 1.
  SetWordAddress(0, 2, 1, "005h");
  SetBit(0, 2, 1, 6, "Baking Power", "ON", "OFF");
  SetBit(0, 2, 1, 5, "EOC Power", "ON", "OFF");
  SetBit(0, 2, 1, 4, "SID Power", "ON", "OFF");
  SetBit(0, 2, 1, 3, "TFE Ctrl. Power", "ON", "OFF");
  SetBit(0, 2, 1, 2, "Ion Gun Ctrl. Power", "ON", "OFF");
  SetBit(0, 2, 1, 1, "Optics Power", "ON", "OFF");
  SetBit(0, 2, 1, 0, "Gas Temp. Power", "ON", "OFF");
  // Kind 3 of unit 0 has 3 words, giving the 48 set in SetCounts. These bits read OFF at 0 and ON
  // at 1, the reverse of the power status bits above.
  SetBitWords(0, 3, 3);
  SetWordAddress(0, 3, 0, "008h");
  SetBit(0, 3, 0, 6, "Gun2 Power Ctrl.", "OFF", "ON");
  SetBit(0, 3, 0, 5, "Gun Power Ctrl.", "OFF", "ON");
  SetBit(0, 3, 0, 4, "Lens2 Power Ctrl.", "OFF", "ON");
  SetBit(0, 3, 0, 3, "Lens Power Ctrl.", "OFF", "ON");
  SetBit(0, 3, 0, 2, "SID Power Ctrl.", "OFF", "ON");
  SetBit(0, 3, 0, 1, "Baking Power Ctrl.", "OFF", "ON");
  SetBit(0, 3, 0, 0, "Gas Temp Power Ctrl.", "OFF", "ON");
  // Some labels in this word contain runs of spaces, and those spaces are stored as part of the
  // text.
  SetWordAddress(0, 3, 1, "009h");
  SetBit(0, 3, 1, 3, "Cover Open Int. Reset", "OFF", "ON");
  SetBit(0, 3, 1, 2, "Vac. TFE    Int. Reset", "OFF", "ON");
  SetBit(0, 3, 1, 1, "Vac. Ion    Int. Reset", "OFF", "ON");
  SetBit(0, 3, 1, 0, "Vac. Main Int. Reset", "OFF", "ON");
  // Word 2 is at 006h, below the 008h and 009h of words 0 and 1. A word's index fixes its place in
  // the table, not its address order.
  SetWordAddress(0, 3, 2, "006h");
  SetBit(0, 3, 2, 4, "IR LED", "OFF", "ON");
  // This label states its own polarity, 0:ON 1:OFF. Together with its texts ON then OFF, it is the
  // clearest sign of which state text belongs to which bit value.
  SetBit(0, 3, 2, 3, "STAGE SENSOR (0:ON 1:OFF)", "ON", "OFF");
  SetBit(0, 3, 2, 2, "PATLITE: GREEN", "OFF", "ON");
  SetBit(0, 3, 2, 1, "PATLITE: YELLOW", "OFF", "ON");
  SetBit(0, 3, 2, 0, "PATLITE: RED", "OFF", "ON");
  // E-GUN
  SetCounts(1, {17, 14, 16, 16, 0});
  // Unit 1's counts are 17, 14, 16, 16 and 0. That gives 17 kind 0 titles and addresses, 14 kind 1
  // entries, one 16-bit word each for kinds 2 and 3, and no kind 4 entries. The spaces inside
  // labels such as SI    Detec. are kept as written.
  SetTitles(1, 0,
            {"TID Detec.", "SI    Detec.", "CR    Detec.", "OL Volt.", "CL Volt.", "Acc Volt.",
             "Def. -Y", "Def.  Y", "Def. -X", "Def.  X", "Whenelt Volt.", "Filament Cur.",
             "Emission Cur.", "STIGMA -Y", "STIGMA  Y", "STIGMA -X", "STIGMA  X"});
  // Entries 0 to 12 step from 03h to 0Fh, then entry 13 jumps to 1Ch. Entries and addresses need
  // not run in step, so each pair must be kept as written.
  SetAddresses(1, 0,
               {{0, "03h"},
                {1, "04h"},
                {2, "05h"},
                {3, "06h"},
                {4, "07h"},
                {5, "08h"},
                {6, "09h"},
                {7, "0Ah"},
                {8, "0Bh"},
                {9, "0Ch"},
                {10, "0Dh"},
                {11, "0Eh"},
                {12, "0Fh"},
                {13, "1Ch"},
                {14, "1Dh"},
                {15, "1Eh"},
                {16, "1Fh"}});
  // Entries 10 and 11 are both titled Option, so only the entry number tells them apart.
  SetTitles(1, 1,
            {"Whenelt", "Filament", "CL", "OL", "Acc", "TID", "CR", "SI", "Def. X", "Def. Y",
             "Option", "Option", "Mag X", "Mag Y"});
  // Unit 1's kind 1 addresses run from 104h to 111h, one per entry in step. Across this method,
  // most kind 1 and bit word addresses begin with the unit number as a hex digit: 2 for unit 2, A
  // for unit 10 and B for unit 11. This is a quick check when adding an entry.
  SetAddresses(1, 1,
               {{0, "104h"},
                {1, "105h"},
                {2, "106h"},
                {3, "107h"},
                {4, "108h"},
                {5, "109h"},
                {6, "10Ah"},
                {7, "10Bh"},
                {8, "10Ch"},
                {9, "10Dh"},
                {10, "10Eh"},
                {11, "10Fh"},
                {12, "110h"},
                {13, "111h"}});
  // One status word at 113h, with only bits 7 to 4 and bit 0 named. The fan bit reads ALARM at 0
  // and NORMAL at 1, while the gas bits read ON at 0.
  SetBitWords(1, 2, 1);
  SetWordAddress(1, 2, 0, "113h");
  SetBit(1, 2, 0, 7, "ETCH Gas Up", "ON", "OFF");
  SetBit(1, 2, 0, 6, "ETCH Gas Down", "ON", "OFF");
  SetBit(1, 2, 0, 5, "DEPO Gas Up", "ON", "OFF");
  SetBit(1, 2, 0, 4, "DEPO Gas Down", "ON", "OFF");
  SetBit(1, 2, 0, 0, "EGun Fan Alarm", "ALARM", "NORMAL");
  SetBitWords(1, 3, 1);
  SetWordAddress(1, 3, 0, "112h");
  // Bit 15, the top bit of the word, is used here. The state texts Beam Blank and Beam ON show
  // that a pair can be any texts, not just ON and OFF.
  SetBit(1, 3, 0, 15, "Beam Mode2", "Beam Blank", "Beam ON");
  SetBit(1, 3, 0, 14, "Beam Mode1", "Sync OFF", "Sync ON");
  // Bits 13 to 6 get labels only, through the shorter SetBit form with no state texts. Scan Time5
  // to Scan Time0 run from bit 13 down to bit 8.
  SetBit(1, 3, 0, 13, "Scan Time5");
  SetBit(1, 3, 0, 12, "Scan Time4");
  SetBit(1, 3, 0, 11, "Scan Time3");
  SetBit(1, 3, 0, 10, "Scan Time2");
  SetBit(1, 3, 0, 9, "Scan Time1");
  SetBit(1, 3, 0, 8, "Scan Time0");
  SetBit(1, 3, 0, 7, "Option2");
  SetBit(1, 3, 0, 6, "Option1");
  SetBit(1, 3, 0, 5, "TID ON/OFF", "OFF", "ON");
  // Cr/MoSi shows CR at 0 and MoSi at 1. Bits 3 to 1 of this word are left unnamed.
  SetBit(1, 3, 0, 4, "Cr/MoSi", "CR", "MoSi");
  SetBit(1, 3, 0, 0, "EGun Scan On/Off", "OFF", "ON");
  // SID
  SetCounts(2, {37, 15, 16, 32, 0});
  // Unit 2's counts are 37, 15, 16, 32 and 0. The 37 kind 0 titles put seven named channels at
  // entries 0 to 6, empty strings at entries 7 to 31, and the gas flow channels at 32 to 36. The
  // 25 empty strings are what hold those last five at their entry numbers.
  SetTitles(
      2, 0,
      {"DEF",        "EXD",        "EXU",        "SID EL",     "SID DEC",   "SID EX", "SID Acc", "",
       "",           "",           "",           "",           "",          "",       "",        "",
       "",           "",           "",           "",           "",          "",       "",        "",
       "",           "",           "",           "",           "",          "",       "",        "",
       "Gas Flow A", "Gas Flow B", "Gas Flow C", "Gas Flow D", "Gas Flow E"});
  // Only entries 0 to 6 and 32 to 36 get addresses; the blank entries 7 to 31 get none. Entries 32
  // to 36 use the form 278-00 to 278-04 instead of an h suffix, so address texts do not all share
  // one format.
  SetAddresses(2, 0,
               {{0, "02h"},
                {1, "03h"},
                {2, "04h"},
                {3, "05h"},
                {4, "06h"},
                {5, "07h"},
                {6, "08h"},
                {32, "278-00"},
                {33, "278-01"},
                {34, "278-02"},
                {35, "278-03"},
                {36, "278-04"}});
  // The 15 kind 1 titles match the 15 given in SetCounts. The five gas flow titles appear again
  // here as entries 10 to 14.
  SetTitles(2, 1,
            {"Acc", "EX", "DEC", "EL", "DF", "DEF", "Bias1", "Bias2", "Bias3", "Option",
             "Gas Flow A", "Gas Flow B", "Gas Flow C", "Gas Flow D", "Gas Flow E"});
  // Entry 5 is 209h and entry 6 is 210h, skipping 20Ah to 20Fh. This unit's bit words below use
  // 20Ah and 20Bh.
  SetAddresses(2, 1,
               {{0, "204h"},
                {1, "205h"},
                {2, "206h"},
                {3, "207h"},
                {4, "208h"},
                {5, "209h"},
                {6, "210h"},
                {7, "211h"},
                {8, "212h"},
                {9, "213h"},
                {10, "270h"},
                {11, "271h"},
                {12, "272h"},
                {13, "273h"},
                {14, "274h"}});
  SetBitWords(2, 2, 1);
  SetWordAddress(2, 2, 0, "20Bh");
  SetBit(2, 2, 0, 0, "Fan Alarm.", "ALARM", "NORMAL");
  SetBitWords(2, 3, 2);
  SetWordAddress(2, 3, 0, "20Ah");
  // Bits 2, 1 and 0 all carry the label DEF Select, so only their bit numbers tell them apart.
  SetBit(2, 3, 0, 2, "DEF Select", "OFF", "ON");
  SetBit(2, 3, 0, 1, "DEF Select", "OFF", "ON");
  SetBit(2, 3, 0, 0, "DEF Select", "OFF", "ON");
  SetWordAddress(2, 3, 1, "214h");
  // Word 1 at 214h names bits 3 to 0 with labels only and no state texts.
  SetBit(2, 3, 1, 3, "Bias Out4(SID)");
  SetBit(2, 3, 1, 2, "Bias Out3(Column)");
  SetBit(2, 3, 1, 1, "Bias Out2(Etch)");
  SetBit(2, 3, 1, 0, "Bias Out1(Depo)");
  // IOS
  SetCounts(3, {37, 41, 32, 96, 10});
  // Unit 3 is the first unit with kind 4 entries; its counts are 37, 41, 32, 96 and 10. The 37
  // kind 0 titles are laid out in rows of five. Entry 31 is Align. -X, and entries 32 to 36 are
  // the gas flow channels.
  SetTitles(3, 0, {"Align. X",      "Phospher HV.",   "MCP OUT",    "MCP IN",     "SED HV1 Cur.",
                   "SED HV1 Volt.", "PMT HV1 Volt.",  "Def. -Y",    "Def. Y",     "Def. -X",
                   "Def. X",        "OL Cur.",        "OL Volt.",   "CL Cur.",    "CL Volt.",
                   "Probe Cur.",    "Blanking Volt.", "Stigma Y2B", "Stigma YB",  "Stigma Y2",
                   "Stigma Y",      "Stigma X2B",     "Stigma XB",  "Stigma X2",  "Stigma X",
                   "Align. -YB",    "Align. YB",      "Align. -XB", "Align. XB",  "Align. -Y",
                   "Align. Y",      "Align. -X",      "Gas Flow A", "Gas Flow B", "Gas Flow C",
                   "Gas Flow D",    "Gas Flow E"});
  // Entries 0 to 31 map to 00h to 1Fh in step. Entries 32 to 36 map to 378-00 to 378-04, the same
  // form unit 2 uses with 278.
  SetAddresses(3, 0, {{0, "00h"},     {1, "01h"},    {2, "02h"},     {3, "03h"},     {4, "04h"},
                      {5, "05h"},     {6, "06h"},    {7, "07h"},     {8, "08h"},     {9, "09h"},
                      {10, "0Ah"},    {11, "0Bh"},   {12, "0Ch"},    {13, "0Dh"},    {14, "0Eh"},
                      {15, "0Fh"},    {16, "10h"},   {17, "11h"},    {18, "12h"},    {19, "13h"},
                      {20, "14h"},    {21, "15h"},   {22, "16h"},    {23, "17h"},    {24, "18h"},
                      {25, "19h"},    {26, "1Ah"},   {27, "1Bh"},    {28, "1Ch"},    {29, "1Dh"},
                      {30, "1Eh"},    {31, "1Fh"},   {32, "378-00"}, {33, "378-01"}, {34, "378-02"},
                      {35, "378-03"}, {36, "378-04"}});
  // There are 41 kind 1 titles, matching the count. Entries 1 to 3 all read Reserve., so again
  // only the entry number identifies each one.
  SetTitles(3, 1,
            {"Acc",
             "Reserve.",
             "Reserve.",
             "Reserve.",
             "Wobbler",
             "CL",
             "OL Coarse",
             "OL Fine",
             "OL S.Fine",
             "Align. X",
             "Align. Y",
             "Stigma. X",
             "Stigma. Y",
             "Stigma. GainX STX2",
             "Stigma. GainX STX2B",
             "Stigma. GainY STY2",
             "Stigma. GainY STY2B",
             "Def. X",
             "Fine Shift X",
             "Def. Y",
             "Fine Shift Y",
             "Def. X-Axis",
             "Def. X-Axis",
             "Scan Amp X/Y",
             "Contrast",
             "Brightness",
             "Contrast2",
             "Brightness2",
             "Gamma",
             "MCP IN",
             "MCP OUT",
             "Phosphor",
             "Ion Gun Motor Speed",
             "Gas Flow A",
             "Gas Flow B",
             "Gas Flow C",
             "Gas Flow D",
             "Gas Flow E",
             "MGS Spare1",
             "MGS Spare2",
             "MGS Spare3"});
  // Addresses mostly rise with the entry, but entry 32 is 32Ah, below entry 31's 35Bh, and entries
  // 33 to 40 go on at 370h to 377h. The list fixes each entry's address; it is not in sorted
  // order.
  SetAddresses(3, 1,
               {{0, "314h"},  {1, "315h"},  {2, "316h"},  {3, "317h"},  {4, "321h"},  {5, "324h"},
                {6, "325h"},  {7, "326h"},  {8, "327h"},  {9, "334h"},  {10, "335h"}, {11, "336h"},
                {12, "337h"}, {13, "338h"}, {14, "339h"}, {15, "33Ah"}, {16, "33Bh"}, {17, "341h"},
                {18, "342h"}, {19, "343h"}, {20, "344h"}, {21, "345h"}, {22, "346h"}, {23, "347h"},
                {24, "354h"}, {25, "355h"}, {26, "356h"}, {27, "357h"}, {28, "358h"}, {29, "359h"},
                {30, "35Ah"}, {31, "35Bh"}, {32, "32Ah"}, {33, "370h"}, {34, "371h"}, {35, "372h"},
                {36, "373h"}, {37, "374h"}, {38, "375h"}, {39, "376h"}, {40, "377h"}});
  // Kind 4 gets 10 titles and no SetAddresses call. No kind 4 list in this method is given
  // addresses.
  SetTitles(3, 4,
            {"MagKX", "MagKY", "ShiftKX", "ShiftKY", "Stigma. GainX STX2", "Stigma. GainX STX2B",
             "Stigma. GainY STY2", "Stigma. GainY STY2B", "Def. X-Axis", "Def. Y-Axis"});
  // Two status words, at 311h and 329h, give the 32 counted for kind 2.
  SetBitWords(3, 2, 2);
  SetWordAddress(3, 2, 0, "311h");
  // The overload and overheat bits read NORMAL at 0 and ALARM at 1. Fan Normal on bit 1 is the
  // reverse, reading ALARM at 0.
  SetBit(3, 2, 0, 5, "OverLoad(CPD)", "NORMAL", "ALARM");
  SetBit(3, 2, 0, 4, "OverLoad(SED)", "NORMAL", "ALARM");
  SetBit(3, 2, 0, 3, "OverLoad(OL)", "NORMAL", "ALARM");
  SetBit(3, 2, 0, 2, "OverLoad(CL)", "NORMAL", "ALARM");
  SetBit(3, 2, 0, 1, "Fan Normal", "ALARM", "NORMAL");
  SetBit(3, 2, 0, 0, "OverHeat(DEF-HG-AMP)", "NORMAL", "ALARM");
  SetWordAddress(3, 2, 1, "329h");
  // The motor status bits read ON at 0 and OFF at 1, and the overrun bits read Over Run at 0.
  SetBit(3, 2, 1, 5, "Y Motor Status", "ON", "OFF");
  SetBit(3, 2, 1, 4, "X Motor Status", "ON", "OFF");
  SetBit(3, 2, 1, 3, "Y OverRun Back", "Over Run", "NORMAL");
  SetBit(3, 2, 1, 2, "Y OverRun Forward", "Over Run", "NORMAL");
  SetBit(3, 2, 1, 1, "X OverRun Left", "Over Run", "NORMAL");
  SetBit(3, 2, 1, 0, "X OverRun Right", "Over Run", "NORMAL");
  // Six control words give 6 × 16 = 96, as in SetCounts. Their addresses are 310h, 320h, 330h,
  // 340h, 350h and 328h. The last falls between 320h and 330h in address but is word 5 here.
  SetBitWords(3, 3, 6);
  SetWordAddress(3, 3, 0, "310h");
  // Beam ON reads SET at 0 and RESET at 1, while Blanking ON on the next line has the opposite
  // order.
  SetBit(3, 3, 0, 4, "Beam ON", "SET", "RESET");
  SetBit(3, 3, 0, 3, "Blanking ON", "RESET", "SET");
  SetBit(3, 3, 0, 2, "Probe Mode Elec/Ion", "ION", "ELECTRON");
  SetBit(3, 3, 0, 1, "Probe AMP Hi/Lo", "100nA", "1000pA");
  SetBit(3, 3, 0, 0, "Def Power", "OFF", "ON");
  SetWordAddress(3, 3, 1, "320h");
  SetBit(3, 3, 1, 6, "OL On/Off", "OFF", "ON");
  SetBit(3, 3, 1, 5, "CL On/Off", "OFF", "ON");
  SetBit(3, 3, 1, 4, "Wobller Speed1 On/Off", "OFF", "ON");
  SetBit(3, 3, 1, 3, "Wobller Speed2 On/Off", "OFF", "ON");
  SetBit(3, 3, 1, 2, "Wobller CL On/Off", "OFF", "ON");
  SetBit(3, 3, 1, 1, "Wobller OL On/Off", "OFF", "ON");
  SetBit(3, 3, 1, 0, "Wobller On/Off", "OFF", "ON");
  SetWordAddress(3, 3, 2, "330h");
  // Word 2 uses bits 8 to 0, so it reaches past the low byte of its word.
  SetBit(3, 3, 2, 8, "Stigma Scan On/Off", "OFF", "ON");
  SetBit(3, 3, 2, 7, "Vacuum OK/NG", "NG", "OK");
  SetBit(3, 3, 2, 6, "Align Scan On/Off", "OFF", "ON");
  SetBit(3, 3, 2, 5, "Align Filter On/Off", "OFF", "ON");
  SetBit(3, 3, 2, 4, "Stigma Scan2 On/Off", "OFF", "ON");
  SetBit(3, 3, 2, 3, "Stigma Filter On/Off", "OFF", "ON");
  SetBit(3, 3, 2, 2, "Def. Out", "OFF", "ON");
  SetBit(3, 3, 2, 1, "Def. Filter1 On/Off", "OFF", "ON");
  SetBit(3, 3, 2, 0, "Def. Filter2 On/Off", "OFF", "ON");
  SetWordAddress(3, 3, 3, "340h");
  // Word 3 names only bits 3 to 0. The extra spaces inside the Shift and Scan labels are part of
  // the stored text.
  SetBit(3, 3, 3, 3, "AMP Select x20/x2", "x2", "x20");
  SetBit(3, 3, 3, 2, "Shift 1/100    On/Off", "OFF", "ON");
  SetBit(3, 3, 3, 1, "Shift 1/10     On/Off", "OFF", "ON");
  SetBit(3, 3, 3, 0, "Scan  1/10     On/Off", "OFF", "ON");
  SetWordAddress(3, 3, 4, "350h");
  // Word 4 names bits 10 to 0. This bit shows ELECTRON at 0 and ION at 1.
  SetBit(3, 3, 4, 10, "Image(Ion/Electron) ", "ELECTRON", "ION");
  SetBit(3, 3, 4, 9, "SED2(MCP) On/Off", "OFF", "ON");
  SetBit(3, 3, 4, 8, "PMT2 On/Off", "OFF", "ON");
  SetBit(3, 3, 4, 7, "SED1 On/Off", "OFF", "ON");
  SetBit(3, 3, 4, 6, "PMT1 On/Off", "OFF", "ON");
  SetBit(3, 3, 4, 5, "GAMMA On/Off", "OFF", "ON");
  SetBit(3, 3, 4, 4, "Image Filter4 On/Off", "OFF", "ON");
  SetBit(3, 3, 4, 3, "Image Filter3 On/Off", "OFF", "ON");
  SetBit(3, 3, 4, 2, "Image Filter2 On/Off", "OFF", "ON");
  SetBit(3, 3, 4, 1, "Image Filter1 On/Off", "OFF", "ON");
  SetBit(3, 3, 4, 0, "Select Image2/Image1", "IMAGE1", "IMAGE2");
  SetWordAddress(3, 3, 5, "328h");
  // In word 5 at 328h, the direction bits 5 and 4 use Forward/Back and Right/Left as their state
  // texts instead of ON and OFF.
  SetBit(3, 3, 5, 5, "Y Motor -/+", "Forward", "Back");
  SetBit(3, 3, 5, 4, "X Motor -/+", "Right", "Left");
  SetBit(3, 3, 5, 3, "Y Motor On/Off", "OFF", "ON");
  SetBit(3, 3, 5, 2, "X Motor On/Off", "OFF", "ON");
  SetBit(3, 3, 5, 1, "Y Motor On/Off", "OFF", "ON");
  SetBit(3, 3, 5, 0, "X Motor On/Off", "OFF", "ON");
  // EOC1
  SetCounts(4, {32, 0, 0, 0, 0});
  // Unit 4's counts are 32 followed by four zeros, so it has kind 0 titles only and no
  // SetAddresses call. Entries 16 to 18, 28 and 29 are titled SPACE, where other units use empty
  // strings for unused slots.
  SetTitles(4, 0, {"ML Cur.",
                   "SED2 Cur.",
                   "SED2 Volt.",
                   "PMT2 Volt.",
                   "SED1 Cur.",
                   "SED1 Volt.",
                   "PMT1 Volt.",
                   "CL2 Cur.",
                   "Def1 2Y-",
                   "Def1 2Y+",
                   "Def1 2X-",
                   "Def1 2X+",
                   "Def1 1Y-",
                   "Def1 1Y+",
                   "Def1 1X-",
                   "Def1 1X+",
                   "SPACE",
                   "SPACE",
                   "SPACE",
                   "Probe Cur.",
                   "Sample Bias Cur.",
                   "Sample Bias Volt.",
                   "OL-L Cur.",
                   "OL-L Volt.",
                   "OL-U Cur.",
                   "OL-U Volt.",
                   "CL2 Cur.",
                   "CL2 Volt.",
                   "SPACE",
                   "SPACE",
                   "CL1 Cur.",
                   "CL1 Volt."});
  // EOC2
  SetCounts(5, {0, 0, 0, 0, 0});
  // IOS2
  SetCounts(6, {32, 66, 32, 128, 57});
  // Unit 5 is given zero counts and nothing else, so it has no entries of any kind. Unit 6 then
  // gets 32, 66, 32, 128 and 57. Several of its kind 0 titles carry two names joined by a slash,
  // such as Phos. HV. / SED2 Cur.
  SetTitles(6, 0,
            {"Align. X",
             "Phos. HV. / SED2 Cur.",
             "MCP OUT / SED2 Volt.(x10)",
             "MCP IN / PMT2 Volt.",
             "SED1 Cur.",
             "SED1 Volt.",
             "PMT1 Volt.",
             "Def.Lo Y",
             "Def.Lo X",
             "Def.Up Y",
             "Def.Up X",
             "OL Cur.",
             "OL Volt.",
             "CL Cur.",
             "CL Volt.",
             "Probe Cur.",
             "Blanking Volt.",
             "Stigma Y2B",
             "Stigma YB",
             "Stigma Y2",
             "Stigma Y",
             "Stigma X2B",
             "Stigma XB",
             "Stigma X2",
             "Stigma X",
             "Align. -YB",
             "Align. YB",
             "Align. -XB",
             "Align. XB",
             "Align. -Y",
             "Align. Y",
             "Align. -X"});
  // Entries 0 to 31 map to 00h to 1Fh, one for one.
  SetAddresses(6, 0, {{0, "00h"},  {1, "01h"},  {2, "02h"},  {3, "03h"},  {4, "04h"},  {5, "05h"},
                      {6, "06h"},  {7, "07h"},  {8, "08h"},  {9, "09h"},  {10, "0Ah"}, {11, "0Bh"},
                      {12, "0Ch"}, {13, "0Dh"}, {14, "0Eh"}, {15, "0Fh"}, {16, "10h"}, {17, "11h"},
                      {18, "12h"}, {19, "13h"}, {20, "14h"}, {21, "15h"}, {22, "16h"}, {23, "17h"},
                      {24, "18h"}, {25, "19h"}, {26, "1Ah"}, {27, "1Bh"}, {28, "1Ch"}, {29, "1Dh"},
                      {30, "1Eh"}, {31, "1Fh"}});
  // There are 66 kind 1 titles. The first 41 are named, ending with Align. Y(LOWER) at entry 40,
  // and entries 41 to 65 are empty strings. Those blanks bring the list to the count of 66 and
  // give the addresses below an entry to attach to.
  SetTitles(6, 1,
            {"Acc",
             "Reserve.",
             "Reserve.",
             "Reserve.",
             "Wobbler",
             "CL",
             "OL Coarse",
             "OL Fine",
             "OL S.Fine",
             "Align. X(UPPER)",
             "Align. Y(UPPER)",
             "Stigma. X",
             "Stigma. Y",
             "Stigma. GainX STX2",
             "Stigma. GainX STX2B",
             "Stigma. GainY STY2",
             "Stigma. GainY STY2B",
             "Def. X(UPPER)",
             "OL-Align X(UPPER)",
             "Def. Y(UPPER)",
             "OL-Align Y(UPPER)",
             "Def. Y-Axis(UPPER)",
             "Def. X-Axis(UPPER)",
             "Stigma Scan Amp X/Y",
             "Contrast",
             "Brightness",
             "Contrast2",
             "Brightness2",
             "Gamma",
             "MCP IN",
             "MCP OUT",
             "Phosphor",
             "Motor Speed(8Bit)",
             "Def. X(LOWER)",
             "OL-Align X(LOWER)",
             "Def. Y(LOWER)",
             "OL-Align Y(LOWER)",
             "Def. Y-Axis(LOWER)",
             "Def. X-Axis(LOWER)",
             "Align. X(LOWER)",
             "Align. Y(LOWER)",
             "",
             "",
             "",
             "",
             "",
             "",
             "",
             "",
             "",
             "",
             "",
             "",
             "",
             "",
             "",
             "",
             "",
             "",
             "",
             "",
             "",
             "",
             "",
             "",
             ""});
  // All 66 entries get an address, so the blank titles from entry 41 on still have one. Entries 39
  // and 40 use 63Ch and 63Dh. Entries 49 to 65 fill 648h to 64Fh, then 65Ch to 65Fh, then 667h to
  // 66Bh.
  SetAddresses(
      6, 1, {{0, "614h"},  {1, "615h"},  {2, "616h"},  {3, "617h"},  {4, "621h"},  {5, "624h"},
             {6, "625h"},  {7, "626h"},  {8, "627h"},  {9, "634h"},  {10, "635h"}, {11, "636h"},
             {12, "637h"}, {13, "638h"}, {14, "639h"}, {15, "63Ah"}, {16, "63Bh"}, {17, "641h"},
             {18, "642h"}, {19, "643h"}, {20, "644h"}, {21, "645h"}, {22, "646h"}, {23, "647h"},
             {24, "654h"}, {25, "655h"}, {26, "656h"}, {27, "657h"}, {28, "658h"}, {29, "659h"},
             {30, "65Ah"}, {31, "65Bh"}, {32, "62Ah"}, {33, "661h"}, {34, "662h"}, {35, "663h"},
             {36, "664h"}, {37, "665h"}, {38, "666h"}, {39, "63Ch"}, {40, "63Dh"}, {41, "670h"},
             {42, "671h"}, {43, "672h"}, {44, "673h"}, {45, "674h"}, {46, "675h"}, {47, "676h"},
             {48, "677h"}, {49, "648h"}, {50, "649h"}, {51, "64Ah"}, {52, "64Bh"}, {53, "64Ch"},
             {54, "64Dh"}, {55, "64Eh"}, {56, "64Fh"}, {57, "65Ch"}, {58, "65Dh"}, {59, "65Eh"},
             {60, "65Fh"}, {61, "667h"}, {62, "668h"}, {63, "669h"}, {64, "66Ah"}, {65, "66Bh"}});
  // There are 57 kind 4 titles, matching the count. Like every kind 4 list here, they get no
  // addresses.
  SetTitles(6, 4,
            {"MagKX",
             "MagKY",
             "Mag RatioX",
             "Mag RatioY",
             "OL_Align KX",
             "OL_Align KY",
             "OLA_Shift_X",
             "OLA_Shift_Y",
             "OLA_Tilt_X",
             "OLA_Tilt_Y",
             "FineShift_KX",
             "FineShift_KY",
             "FineShiftX",
             "FineShiftY",
             "Stigma. GainX STX2",
             "Stigma. GainX STX2B",
             "Stigma. GainY STY2",
             "Stigma. GainY STY2B",
             "Def Axis UP-X",
             "Def Axis UP-Y",
             "Def Axis LO-X",
             "Def Axis LO-Y",
             "OLA_ShiftKX",
             "OLA_ShiftKY",
             "OLA_TiltKX",
             "OLA_TiltKY",
             "OLA_IMG_ADJ_KX",
             "OLA_IMG_ADJ_KY",
             "CLA_SHIFTX",
             "CLA_SHIFTY",
             "CLA_TILTX",
             "CLA_TILTY",
             "CLA_SHIFT_KX",
             "CLA_SHIFT_KY",
             "CLA_TILT_KX",
             "CLA_TILT_KY",
             "DEF Vax",
             "DEF Vay",
             "DEF Vbx",
             "DEF Vby",
             "DEF Cax",
             "DEF Cay",
             "DEF Cbx",
             "DEF Cby",
             "Contrast A1",
             "Contrast A2",
             "Contrast A3",
             "Contrast A4",
             "Contrast K1",
             "Contrast K2",
             "Contrast K3",
             "Contrast K4",
             "Contrast Use1",
             "Contrast Use2",
             "Contrast Use3",
             "Contrast Use4",
             "ScanRotation"});
  // These are the same two status words as unit 3, at 611h and 629h. Here the overrun labels name
  // the ion gun instead of X and Y.
  SetBitWords(6, 2, 2);
  SetWordAddress(6, 2, 0, "611h");
  SetBit(6, 2, 0, 5, "OverLoad(CPD)", "NORMAL", "ALARM");
  SetBit(6, 2, 0, 4, "OverLoad(SED)", "NORMAL", "ALARM");
  SetBit(6, 2, 0, 3, "OverLoad(OL)", "NORMAL", "ALARM");
  SetBit(6, 2, 0, 2, "OverLoad(CL)", "NORMAL", "ALARM");
  SetBit(6, 2, 0, 1, "Fan Normal", "ALARM", "NORMAL");
  SetBit(6, 2, 0, 0, "OverHeat(DEF-HG-AMP)", "NORMAL", "ALARM");
  SetWordAddress(6, 2, 1, "629h");
  SetBit(6, 2, 1, 5, "Y Motor Status", "ON", "OFF");
  SetBit(6, 2, 1, 4, "X Motor Status", "ON", "OFF");
  SetBit(6, 2, 1, 3, "ION Gun Over Run (Back)", "Over Run", "NORMAL");
  SetBit(6, 2, 1, 2, "ION Gun Over Run (Forward)", "Over Run", "NORMAL");
  SetBit(6, 2, 1, 1, "ION Gun Over Run (Left)", "Over Run", "NORMAL");
  SetBit(6, 2, 1, 0, "ION Gun Over Run (Right)", "Over Run", "NORMAL");
  // Eight control words give 8 × 16 = 128, as in SetCounts. Words 0 to 5 follow unit 3's layout at
  // 6xx addresses. Words 6, at 660h, and 7, at 651h, have no counterpart in unit 3.
  SetBitWords(6, 3, 8);
  SetWordAddress(6, 3, 0, "610h");
  SetBit(6, 3, 0, 4, "Beam ON", "SET", "RESET");
  SetBit(6, 3, 0, 3, "Blanking ON", "RESET", "SET");
  SetBit(6, 3, 0, 2, "Probe Mode Elec/Ion", "ION", "ELECTRON");
  SetBit(6, 3, 0, 1, "Probe AMP Hi/Lo", "100nA", "1000pA");
  SetBit(6, 3, 0, 0, "Def Power", "OFF", "ON");
  SetWordAddress(6, 3, 1, "620h");
  SetBit(6, 3, 1, 6, "OL On/Off", "OFF", "ON");
  SetBit(6, 3, 1, 5, "CL On/Off", "OFF", "ON");
  SetBit(6, 3, 1, 4, "Wobller Speed1 On/Off", "OFF", "ON");
  SetBit(6, 3, 1, 3, "Wobller Speed2 On/Off", "OFF", "ON");
  SetBit(6, 3, 1, 2, "Wobller CL On/Off", "OFF", "ON");
  SetBit(6, 3, 1, 1, "Wobller OL On/Off", "OFF", "ON");
  SetBit(6, 3, 1, 0, "Wobller On/Off", "OFF", "ON");
  SetWordAddress(6, 3, 2, "630h");
  // Bits 10 and 9 of word 2 are labels only, with no state texts, unlike the rest of the word.
  SetBit(6, 3, 2, 10, "AL Scan Low On/Off");
  SetBit(6, 3, 2, 9, "Def Out Low On/Off");
  SetBit(6, 3, 2, 8, "Stigma Scan On/Off", "OFF", "ON");
  SetBit(6, 3, 2, 7, "Vacuum OK/NG", "NG", "OK");
  SetBit(6, 3, 2, 6, "Align Scan On/Off", "OFF", "ON");
  SetBit(6, 3, 2, 5, "Align Filter On/Off", "OFF", "ON");
  SetBit(6, 3, 2, 4, "Stigma Scan2 On/Off", "OFF", "ON");
  SetBit(6, 3, 2, 3, "Stigma Filter On/Off", "OFF", "ON");
  SetBit(6, 3, 2, 2, "Def. Out", "OFF", "ON");
  SetBit(6, 3, 2, 1, "Def. Filter1 On/Off", "OFF", "ON");
  SetBit(6, 3, 2, 0, "Def. Filter2 On/Off", "OFF", "ON");
  SetWordAddress(6, 3, 3, "640h");
  SetBit(6, 3, 3, 3, "AMP Select x20/x2", "x2", "x20");
  SetBit(6, 3, 3, 2, "Shift 1/100    On/Off", "OFF", "ON");
  SetBit(6, 3, 3, 1, "Shift 1/10     On/Off", "OFF", "ON");
  SetBit(6, 3, 3, 0, "Scan  1/10     On/Off", "OFF", "ON");
  SetWordAddress(6, 3, 4, "650h");
  // Bit 11 is a label only. Bits 10 to 0 follow unit 3's word 4.
  SetBit(6, 3, 4, 11, "Image1+Image2");
  SetBit(6, 3, 4, 10, "Image(Ion/Electron)", "ELECTRON", "ION");
  SetBit(6, 3, 4, 9, "SED2(MCP) On/Off", "OFF", "ON");
  SetBit(6, 3, 4, 8, "PMT2 On/Off", "OFF", "ON");
  SetBit(6, 3, 4, 7, "SED1 On/Off", "OFF", "ON");
  SetBit(6, 3, 4, 6, "PMT1 On/Off", "OFF", "ON");
  SetBit(6, 3, 4, 5, "GAMMA On/Off", "OFF", "ON");
  SetBit(6, 3, 4, 4, "Image Filter4 On/Off", "OFF", "ON");
  SetBit(6, 3, 4, 3, "Image Filter3 On/Off", "OFF", "ON");
  SetBit(6, 3, 4, 2, "Image Filter2 On/Off", "OFF", "ON");
  SetBit(6, 3, 4, 1, "Image Filter1 On/Off", "OFF", "ON");
  SetBit(6, 3, 4, 0, "Select Image2/Image1", "IMAGE1", "IMAGE2");
  SetWordAddress(6, 3, 5, "628h");
  SetBit(6, 3, 5, 5, "Y Motor -/+", "Forward", "Back");
  SetBit(6, 3, 5, 4, "X Motor -/+", "Right", "Left");
  SetBit(6, 3, 5, 3, "Y Motor On/Off", "OFF", "ON");
  SetBit(6, 3, 5, 2, "X Motor On/Off", "OFF", "ON");
  SetBit(6, 3, 5, 1, "Y Motor On/Off", "OFF", "ON");
  SetBit(6, 3, 5, 0, "X Motor On/Off", "OFF", "ON");
  SetWordAddress(6, 3, 6, "660h");
  // Word 6 repeats word 3's labels for bits 3 to 0, but without state texts.
  SetBit(6, 3, 6, 3, "AMP Select x20/x2");
  SetBit(6, 3, 6, 2, "Shift 1/100    On/Off");
  SetBit(6, 3, 6, 1, "Shift 1/10     On/Off");
  SetBit(6, 3, 6, 0, "Scan  1/10     On/Off");
  SetWordAddress(6, 3, 7, "651h");
  // Word 7 names all of bits 11 to 0. The four filter bits come first, followed by Dec and Inc
  // pairs for SED-T, SED-W, SED-L and SED-R.
  SetBit(6, 3, 7, 11, "IMAGE_FILTER4 On/Off", "OFF", "ON");
  SetBit(6, 3, 7, 10, "IMAGE_FILTER3 On/Off", "OFF", "ON");
  SetBit(6, 3, 7, 9, "IMAGE_FILTER2 On/Off", "OFF", "ON");
  SetBit(6, 3, 7, 8, "IMAGE_FILTER1 On/Off", "OFF", "ON");
  SetBit(6, 3, 7, 7, "SED-T Dec On/Off", "OFF", "ON");
  SetBit(6, 3, 7, 6, "SED-T Inc On/Off", "OFF", "ON");
  SetBit(6, 3, 7, 5, "SED-W Dec On/Off", "OFF", "ON");
  SetBit(6, 3, 7, 4, "SED-W Inc On/Off", "OFF", "ON");
  SetBit(6, 3, 7, 3, "SED-L Dec On/Off", "OFF", "ON");
  SetBit(6, 3, 7, 2, "SED-L Inc On/Off", "OFF", "ON");
  SetBit(6, 3, 7, 1, "SED-R Dec On/Off", "OFF", "ON");
  SetBit(6, 3, 7, 0, "SED-R Inc On/Off", "OFF", "ON");
  // EOS
  SetCounts(7, {32, 36, 16, 80, 13});
  // Unit 7's counts are 32, 36, 16, 80 and 13. Kind 0 entries 27 to 31 are empty strings that
  // bring the list to 32.
  SetTitles(7, 0,
            {"CL Volt.",
             "OL Cur.",
             "OL Volt.",
             "Align. XU1",
             "Align. XU2",
             "Align. YU1",
             "Align. YU2",
             "Align. XD1",
             "Align. XD2",
             "Align. YD1",
             "Align. YD2",
             "Align. Coil_Y Volt",
             "Align. Coil_Y Cur",
             "Align. Coil_X Volt",
             "Align. Coil_X Cur",
             "Def. U1",
             "Def. U2",
             "Def. U3",
             "Def. U4",
             "Def. U5",
             "Def. U6",
             "Def. U7",
             "Def. U8",
             "Def. XD1",
             "Def. XD2",
             "Def. YD1",
             "Def. YD2",
             "",
             "",
             "",
             "",
             ""});
  // Addresses run backwards within each half: entry 0 is 0Fh, down to entry 15 at 00h, then entry
  // 16 is 1Fh, down to entry 31 at 10h. For example, entry 3 maps to 0Fh minus 3, which is 0Ch.
  SetAddresses(7, 0, {{0, "0Fh"},  {1, "0Eh"},  {2, "0Dh"},  {3, "0Ch"},  {4, "0Bh"},  {5, "0Ah"},
                      {6, "09h"},  {7, "08h"},  {8, "07h"},  {9, "06h"},  {10, "05h"}, {11, "04h"},
                      {12, "03h"}, {13, "02h"}, {14, "01h"}, {15, "00h"}, {16, "1Fh"}, {17, "1Eh"},
                      {18, "1Dh"}, {19, "1Ch"}, {20, "1Bh"}, {21, "1Ah"}, {22, "19h"}, {23, "18h"},
                      {24, "17h"}, {25, "16h"}, {26, "15h"}, {27, "14h"}, {28, "13h"}, {29, "12h"},
                      {30, "11h"}, {31, "10h"}});
  // There are 36 kind 1 titles. Stigma1 and Stigma2 appear at entries 18 and 19 and again at 28
  // and 29, so the entry number is the only thing that separates them.
  SetTitles(7, 1, {"Acc",           "Root Acc",      "Reserve.",        "Reserve.",
                   "CL Align X Up", "CL Align Y Up", "CL Align X Down", "CL Align Y Down",
                   "CL Volt",       "Wobbler",       "OL Cur. Coarse",  "OL Cur. Fine",
                   "X Scan",        "Y Scan",        "Def Down GainX",  "Def Down GainY",
                   "X Axis",        "Y Axis",        "Stigma1",         "Stigma2",
                   "Def Align UpX", "Def Align UpY", "Def Align DownX", "Def Align DownY",
                   "CoilX",         "CoilY",         "Spare1",          "Spare2",
                   "Stigma1",       "Stigma2",       "Stigma3",         "Stigma4",
                   "Stigma5",       "Stigma6",       "Stigma7",         "Stigma8"});
  // Addresses jump from 717h to 722h between entries 7 and 8, from 725h to 730h between entries 11
  // and 12, and from 73Bh to 740h between entries 23 and 24. The bit words below use 718h, 719h,
  // 71Ah, 720h and 73Ch, which fall inside those gaps.
  SetAddresses(
      7, 1, {{0, "710h"},  {1, "711h"},  {2, "712h"},  {3, "713h"},  {4, "714h"},  {5, "715h"},
             {6, "716h"},  {7, "717h"},  {8, "722h"},  {9, "723h"},  {10, "724h"}, {11, "725h"},
             {12, "730h"}, {13, "731h"}, {14, "732h"}, {15, "733h"}, {16, "734h"}, {17, "735h"},
             {18, "736h"}, {19, "737h"}, {20, "738h"}, {21, "739h"}, {22, "73Ah"}, {23, "73Bh"},
             {24, "740h"}, {25, "741h"}, {26, "742h"}, {27, "743h"}, {28, "744h"}, {29, "745h"},
             {30, "746h"}, {31, "747h"}, {32, "748h"}, {33, "749h"}, {34, "74Ah"}, {35, "74Bh"}});
  // There are 13 kind 4 titles and no addresses.
  SetTitles(7, 4,
            {"StigmaX", "StigmaY", "STK1", "STK2", "STK3", "STK4", "WD", "AccV", "DVXK", "DVYK",
             "ExtV", "SupV", "Filament"});
  // One status word at 719h. All four bits read Normal at 0 and Alarm at 1, Fan Normal included,
  // which is the reverse of the fan bits in units 3 and 6.
  SetBitWords(7, 2, 1);
  SetWordAddress(7, 2, 0, "719h");
  SetBit(7, 2, 0, 3, "DEFLECTOR NORMAL", "Normal", "Alarm");
  SetBit(7, 2, 0, 2, "OL FUSE NORMAL", "Normal", "Alarm");
  SetBit(7, 2, 0, 1, "OL COIL WIRE NORMAL", "Normal", "Alarm");
  SetBit(7, 2, 0, 0, "Fan Normal", "Normal", "Alarm");
  // Five control words give 5 × 16 = 80, as counted.
  SetBitWords(7, 3, 5);
  SetWordAddress(7, 3, 0, "718h");
  SetBit(7, 3, 0, 9, "Align Wobbler Off/On", "Off", "On");
  // Bits 4 and 3 share the label Def. Filter Off/S/L. Bit 4 has an empty text for 0 and Large for
  // 1; bit 3 has Off for 0 and Small for 1.
  SetBit(7, 3, 0, 4, "Def. Filter Off/S/L", "", "Large");
  SetBit(7, 3, 0, 3, "Def. Filter Off/S/L", "Off", "Small");
  SetBit(7, 3, 0, 2, "Deflector Out Off/On", "Off", "On");
  SetBit(7, 3, 0, 1, "Align Scan Off/On", "Off", "On");
  SetBit(7, 3, 0, 0, "Align Filter Off/On", "Off", "On");
  SetWordAddress(7, 3, 1, "720h");
  SetBit(7, 3, 1, 4, "OL Mag. Eraser Off/On", "Off", "On");
  SetBit(7, 3, 1, 3, "OL Wobbler Off/On", "Off", "On");
  SetBit(7, 3, 1, 2, "CL Wobbler Off/On", "Off", "On");
  SetBit(7, 3, 1, 1, "Cl Volt Out Off/On", "Off", "On");
  SetBit(7, 3, 1, 0, "Wobbler Osc. Off/On", "Off", "On");
  SetWordAddress(7, 3, 2, "73Ch");
  SetBit(7, 3, 2, 4, "Stigma Wobbler", "Off", "On");
  SetBit(7, 3, 2, 3, "Align Wobbler", "Off", "On");
  // Def Amp. Gain is spread over bits 2 and 1 in the same way, with bit 2's text for 0 empty.
  SetBit(7, 3, 2, 2, "Def Amp. Gain", "", "1/10");
  SetBit(7, 3, 2, 1, "Def Amp. Gain", "1", "10");
  SetBit(7, 3, 2, 0, "HV Amp.", "Off", "On");
  SetWordAddress(7, 3, 3, "74Ch");
  SetBit(7, 3, 3, 4, "Stigma4 Wobbler", "Off", "On");
  SetBit(7, 3, 3, 3, "Stigma3 Wobbler", "Off", "On");
  SetBit(7, 3, 3, 2, "Stigma2 Wobbler", "Off", "On");
  SetBit(7, 3, 3, 1, "Stigma1 Wobbler", "Off", "On");
  SetBit(7, 3, 3, 0, "COIL CLEAR Off/On", "Off", "On");
  SetWordAddress(7, 3, 4, "71Ah");
  // Word 4 at 71Ah names all of bits 11 to 0. Bits 9 and 8 are labelled Spare and have no state
  // texts.
  SetBit(7, 3, 4, 11, "Blanking External/Manual", "External", "Manual");
  SetBit(7, 3, 4, 10, "Blanking Disable/Enable", "Disable", "Enable");
  SetBit(7, 3, 4, 9, "Spare");
  SetBit(7, 3, 4, 8, "Spare");
  // Bits 7 to 2 share the label Blanking Time, and each passes the same text for both states. The
  // text shown for each of these bits is therefore the same whichever value the bit holds.
  SetBit(7, 3, 4, 7, "Blanking Time", "0x20", "0x20");
  SetBit(7, 3, 4, 6, "Blanking Time", "0x10", "0x10");
  SetBit(7, 3, 4, 5, "Blanking Time", "0x08", "0x08");
  SetBit(7, 3, 4, 4, "Blanking Time", "0x04", "0x04");
  SetBit(7, 3, 4, 3, "Blanking Time", "0x02", "0x02");
  SetBit(7, 3, 4, 2, "Blanking Time", "0x01", "0x01");
  // For bits 1 and 0 the label is repeated as both state texts, so their texts also do not change
  // with the bit.
  SetBit(7, 3, 4, 1, "2:Returnning On 3:Normal On", "2:Returnning On 3:Normal On",
         "2:Returnning On 3:Normal On");
  SetBit(7, 3, 4, 0, "0:Normal Off    1:FIB Scanning On", "0:Normal Off    1:FIB Scanning On",
         "0:Normal Off    1:FIB Scanning On");
  // E-GUN2
  SetCounts(8, {8, 14, 16, 16, 0});
  // Unit 8's counts are 8, 14, 16, 16 and 0. Its 8 kind 0 titles name the same channels as unit
  // 1's entries 5 to 12 and use the same addresses, 08h to 0Fh.
  SetTitles(8, 0,
            {"Acc Volt.", "Def. -Y", "Def. Y", "Def. -X", "Def. X", "Whenelt Volt.",
             "Filament Cur.", "Emission Cur."});
  SetAddresses(8, 0,
               {{0, "08h"},
                {1, "09h"},
                {2, "0Ah"},
                {3, "0Bh"},
                {4, "0Ch"},
                {5, "0Dh"},
                {6, "0Eh"},
                {7, "0Fh"}});
  // Entries 2, 3 and 5 to 7 are empty strings but still get the addresses 806h, 807h and 809h to
  // 80Bh. As a result, the count of 14 and the address steps match unit 1's, with an 8 prefix.
  SetTitles(8, 1,
            {"Whenelt", "Filament", "", "", "Acc", "", "", "", "Def. X", "Def. Y", "Option",
             "Option", "Mag X", "Mag Y"});
  SetAddresses(8, 1,
               {{0, "804h"},
                {1, "805h"},
                {2, "806h"},
                {3, "807h"},
                {4, "808h"},
                {5, "809h"},
                {6, "80Ah"},
                {7, "80Bh"},
                {8, "80Ch"},
                {9, "80Dh"},
                {10, "80Eh"},
                {11, "80Fh"},
                {12, "810h"},
                {13, "811h"}});
  // Only bit 0 of each of the two words is named. The counts of 16 come from the word count, not
  // from how many bits are named.
  SetBitWords(8, 2, 1);
  SetWordAddress(8, 2, 0, "813h");
  SetBit(8, 2, 0, 0, "EGun Fan Alarm", "ALARM", "NORMAL");
  SetBitWords(8, 3, 1);
  SetWordAddress(8, 3, 0, "812h");
  SetBit(8, 3, 0, 0, "EGun Scan On/Off", "OFF", "ON");
  // Ar-GUN
  SetCounts(9, {13, 13, 16, 16, 0});
  // Unit 9's counts are 13, 13, 16, 16 and 0, giving 13 titles and 13 addresses for each of kinds
  // 0 and 1.
  SetTitles(9, 0,
            {"Discharge Cur.", "Acc. Cur.", "Discharge Volt", "Def. X", "Def. -X", "Def. Y",
             "Def. -Y", "Acc. Volt", "CL Volt", "OL Volt", "VExt.", "VInt.", "Mass Flow"});
  // Kind 0 addresses descend: entry 0 is 0Fh and entry 12 is 03h, that is, 0Fh minus 12.
  SetAddresses(9, 0,
               {{0, "0Fh"},
                {1, "0Eh"},
                {2, "0Dh"},
                {3, "0Ch"},
                {4, "0Bh"},
                {5, "0Ah"},
                {6, "09h"},
                {7, "08h"},
                {8, "07h"},
                {9, "06h"},
                {10, "05h"},
                {11, "04h"},
                {12, "03h"}});
  SetTitles(9, 1,
            {"Discharge", "Acc.", "VExt", "VInt", "CL Coarse", "CL Fine", "OL Coarse", "OL Fine",
             "Def. X", "Def. Y", "Mass Flow", "Scan X", "Scan Y"});
  // Entry 11 jumps from 90Eh to 910h, so 90Fh is skipped. 912h and 913h are the addresses of the
  // bit words below.
  SetAddresses(9, 1,
               {{0, "904h"},
                {1, "905h"},
                {2, "906h"},
                {3, "907h"},
                {4, "908h"},
                {5, "909h"},
                {6, "90Ah"},
                {7, "90Bh"},
                {8, "90Ch"},
                {9, "90Dh"},
                {10, "90Eh"},
                {11, "910h"},
                {12, "911h"}});
  SetBitWords(9, 2, 1);
  SetWordAddress(9, 2, 0, "913h");
  SetBit(9, 2, 0, 0, "Unit Fan Alarm", "ALARM", "NORMAL");
  SetBitWords(9, 3, 1);
  SetWordAddress(9, 3, 0, "912h");
  // Bit 1 of this word is left unnamed. The valve bits read CLOSE at 0 and OPEN at 1.
  SetBit(9, 3, 0, 3, "Mass Flow Open/Close", "CLOSE", "OPEN");
  SetBit(9, 3, 0, 2, "Valve Open/Close", "CLOSE", "OPEN");
  SetBit(9, 3, 0, 0, "Ar-Gun Scan On/Off", "OFF", "ON");
  // EOC
  SetCounts(10, {32, 49, 16, 96, 59});
  // Unit 10's counts are 32, 49, 16, 96 and 59. Kind 0 entries 20 and 29 to 31 are empty strings,
  // which keep the later titles at their entry numbers and bring the total to 32.
  SetTitles(10, 0,
            {"AL2-X",    "AL2-Y",    "AL3-XU",   "AL3-YU",   "AL3-XL",   "AL3-YL",      "AL4-XU",
             "AL4-YU",   "AL4-XL",   "AL4-YL",   "OL",       "CL3",      "AFC-X",       "AFC-Y",
             "AFC",      "CL1",      "CL2",      "ACL",      "VINT",     "SAMPLE BIAS", "",
             "STIG-X1+", "STIG-Y1+", "STIG-X1-", "STIG-Y1-", "STIG-X2+", "STIG-Y2+",    "STIG-X2-",
             "STIG-Y2-", "",         "",         ""});
  // The layout is the same backward one as unit 7: entry 0 at 0Fh down to entry 15 at 00h, then
  // entry 16 at 1Fh down to entry 31 at 10h.
  SetAddresses(10, 0, {{0, "0Fh"},  {1, "0Eh"},  {2, "0Dh"},  {3, "0Ch"},  {4, "0Bh"},  {5, "0Ah"},
                       {6, "09h"},  {7, "08h"},  {8, "07h"},  {9, "06h"},  {10, "05h"}, {11, "04h"},
                       {12, "03h"}, {13, "02h"}, {14, "01h"}, {15, "00h"}, {16, "1Fh"}, {17, "1Eh"},
                       {18, "1Dh"}, {19, "1Ch"}, {20, "1Bh"}, {21, "1Ah"}, {22, "19h"}, {23, "18h"},
                       {24, "17h"}, {25, "16h"}, {26, "15h"}, {27, "14h"}, {28, "13h"}, {29, "12h"},
                       {30, "11h"}, {31, "10h"}});
  // There are 49 kind 1 titles, laid out in seven rows of seven, matching both the count and the
  // 49 address pairs below.
  SetTitles(10, 1,
            {"CL ULINK", "ACL",       "VINT",      "BIAS",      "CL1",       "CL2",      "AL1-UX",
             "AL1-UY",   "AL1-LX",    "AL1-LY",    "AL1-ULINK", "AL3-ULINK", "AL3-UX",   "AL3-UY",
             "AL3-LX",   "AL3-LY",    "AL2-X",     "AL2-Y",     "AL4-ULINK", "AL4-UX",   "AL4-UY",
             "AL4-LX",   "AL4-LY",    "OL-ULINK",  "OL",        "CL3",       "WOB MAG",  "STIG-X",
             "STIG-Y",   "X1-CENTER", "Y1-CENTER", "X2-CENTER", "Y2-CENTER", "AFSTIG-X", "AFSTIG-Y",
             "AF",       "AF DEF",    "AF DEF-X",  "AF DEF-Y",  "GX",        "GY",       "GX-UX",
             "GY-UX",    "GX-UY",     "GY-UY",     "GX-LX",     "GY-LX",     "GX-LY",    "GY-LY"});
  // Addresses rise with the entry in groups, such as A20h to A25h, A30h to A34h and A40h to A46h,
  // with gaps between them. A26h, A35h, A60h, A63h and A70h are skipped here and used by the bit
  // words below.
  SetAddresses(10, 1,
               {{0, "A20h"},  {1, "A21h"},  {2, "A22h"},  {3, "A23h"},  {4, "A24h"},  {5, "A25h"},
                {6, "A30h"},  {7, "A31h"},  {8, "A32h"},  {9, "A33h"},  {10, "A34h"}, {11, "A40h"},
                {12, "A41h"}, {13, "A42h"}, {14, "A43h"}, {15, "A44h"}, {16, "A45h"}, {17, "A46h"},
                {18, "A50h"}, {19, "A51h"}, {20, "A52h"}, {21, "A53h"}, {22, "A54h"}, {23, "A61h"},
                {24, "A62h"}, {25, "A64h"}, {26, "A65h"}, {27, "A71h"}, {28, "A72h"}, {29, "A73h"},
                {30, "A74h"}, {31, "A75h"}, {32, "A76h"}, {33, "A78h"}, {34, "A79h"}, {35, "A81h"},
                {36, "A82h"}, {37, "A83h"}, {38, "A84h"}, {39, "G91h"}, {40, "G93h"}, {41, "A98h"},
                {42, "A99h"}, {43, "A9Ah"}, {44, "A9Bh"}, {45, "A9Ch"}, {46, "A9Dh"}, {47, "A9Eh"},
                {48, "A9Fh"}});
  // There are 59 kind 4 titles, matching the count, with no addresses. Labels such as AL1 Tilt  X
  // UK keep their double spaces.
  SetTitles(10, 4,
            {"Ulink Earth",
             "Ulink Boost",
             "AL1 Shift X UK",
             "AL1 Tilt  X UK",
             "AL1 Shift X LK",
             "AL1 Tilt  X LK",
             "AL1 Shift X",
             "AL1 Tilt  X",
             "AL1 Shift Y UK",
             "AL1 Tilt  Y UK",
             "AL1 Shift Y LK",
             "AL1 Tilt  Y LK",
             "AL1 Shift Y",
             "AL1 Tilt  Y",
             "AL4 Shift X UK",
             "AL4 Tilt  X UK",
             "AL4 Shift X LK",
             "AL4 Tilt  X LK",
             "AL4 Shift X",
             "AL4 Tilt  X",
             "AL4 Shift Y UK",
             "AL4 Tilt  Y UK",
             "AL4 Shift Y LK",
             "AL4 Tilt  Y LK",
             "AL4 Shift Y",
             "AL4 Tilt  Y",
             "FineShift DacX",
             "FineShift DacY",
             "FineShift XXK",
             "FineShift XYK",
             "FineShift YXK",
             "FineShift YYK",
             "FineShift LenX",
             "FineShift LenY",
             "DEF ScanMode",
             "Ulink Max Ene Boost",
             "Ulink Max Ene Earth",
             "Flag : Sem Type",
             "ScanRotation",
             "AFC ScanK",
             "AFC ScanMode",
             "AFC AFOLK",
             "DEF MagKX",
             "DEF MagKY",
             "DEF UpLowKX",
             "DEF UpLowKY",
             "DEF Vax",
             "DEF Vay",
             "DEF Vbx",
             "DEF Vby",
             "DEF Cax",
             "DEF Cay",
             "DEF Cbx",
             "DEF Cby",
             "R Correction",
             "AFC OffsetK Dynam",
             "AFC OffsetK Normal",
             "Vint",
             "AccV"});
  // One status word at A60h names bits 15, 14, 8 to 4 and 2 to 0. The alarm bits read NORMAL at 0
  // and ALARM at 1, and the overload bits read OFF at 0 and ON at 1.
  SetBitWords(10, 2, 1);
  SetWordAddress(10, 2, 0, "A60h");
  SetBit(10, 2, 0, 15, "FAN ALARM", "NORMAL", "ALARM");
  SetBit(10, 2, 0, 14, "PU ALARM", "NORMAL", "ALARM");
  SetBit(10, 2, 0, 8, "BIAS OVERLOAD", "OFF", "ON");
  SetBit(10, 2, 0, 7, "VINT OVERLOAD", "OFF", "ON");
  SetBit(10, 2, 0, 6, "ACL OVERLOAD", "OFF", "ON");
  SetBit(10, 2, 0, 5, "CL2 OVERLOAD", "OFF", "ON");
  SetBit(10, 2, 0, 4, "CL1 OVERLOAD", "OFF", "ON");
  SetBit(10, 2, 0, 2, "WATER LEAK", "NORMAL", "ALARM");
  SetBit(10, 2, 0, 1, "CL3 ALARM", "NORMAL", "ALARM");
  SetBit(10, 2, 0, 0, "OL ALARM", "NORMAL", "ALARM");
  // Six control words give 6 × 16 = 96. Word 2 below reuses A60h, the address of the kind 2 status
  // word above, so one address can appear under both kinds.
  SetBitWords(10, 3, 6);
  SetWordAddress(10, 3, 0, "A26h");
  // Labels in these words begin with spaces and have no state texts. Several spell out code lists,
  // such as 0:NORMAL or 1:OL WOB ON, inside the label text itself.
  SetBit(10, 3, 0, 7, " CL1 H.V.    ON");
  SetBit(10, 3, 0, 6, " CL2 H.V.    ON");
  SetBit(10, 3, 0, 5, " ACL H.V.    ON");
  SetBit(10, 3, 0, 4, " VINT H.V.   ON");
  SetBit(10, 3, 0, 3, " S.BIAS H.V. ON");
  SetBit(10, 3, 0, 2, " S.BIAS +");
  SetBit(10, 3, 0, 1, " CL1 Wobbler ON");
  SetBit(10, 3, 0, 0, " CL2 Wobbler ON");
  SetWordAddress(10, 3, 1, "A35h");
  SetBit(10, 3, 1, 1, " 01:BEAM ON 02:BEAM OFF");
  SetBit(10, 3, 1, 0, " 00:NORMAL");
  SetWordAddress(10, 3, 2, "A60h");
  SetBit(10, 3, 2, 3, "BIT0-3");
  SetBit(10, 3, 2, 2, " 0:NORMAL");
  SetBit(10, 3, 2, 1, " 1:OL WOB ON");
  SetBit(10, 3, 2, 0, " 2:OL CUR. REV.");
  // Word 3 gets the address A63h but no bit texts, and it still counts toward the 96.
  SetWordAddress(10, 3, 3, "A63h");
  SetWordAddress(10, 3, 4, "A70h");
  SetBit(10, 3, 4, 3, "BIT0-3");
  SetBit(10, 3, 4, 2, "02: 0:WOB OFF");
  SetBit(10, 3, 4, 1, " 1:STIG-X WOB ON");
  SetBit(10, 3, 4, 0, " 2:STIG-Y WOB ON");
  SetWordAddress(10, 3, 5, "A90h");
  SetBit(10, 3, 5, 3, "BIT0-3(GAIN)");
  SetBit(10, 3, 5, 2, " 0: X1 1: X4");
  SetBit(10, 3, 5, 1, " 2: X16");
  SetBit(10, 3, 5, 0, " 3: X64");
  // Power2
  SetCounts(11, {8, 8, 64, 48, 0});
  // Unit 11's counts are 8, 8, 64, 48 and 0. Kinds 0 and 1 each get 8 titles and 8 addresses.
  SetTitles(11, 0,
            {"GIS Flow A", "GIS Flow B", "GIS Flow C", "GIS Flow D", "GIS Flow E", "GIS Flow F",
             "GIS Flow G", "Vacuum Ion Gun"});
  SetAddresses(11, 0,
               {{0, "10h"},
                {1, "11h"},
                {2, "12h"},
                {3, "13h"},
                {4, "14h"},
                {5, "15h"},
                {6, "16h"},
                {7, "17h"}});
  SetTitles(11, 1,
            {"GIS Flow A", "GIS Flow B", "GIS Flow C", "GIS Flow D", "GIS Flow E", "GIS Flow F",
             "GIS Flow G", "GIS Flow H"});
  SetAddresses(11, 1,
               {{0, "B30h"},
                {1, "B31h"},
                {2, "B32h"},
                {3, "B33h"},
                {4, "B34h"},
                {5, "B35h"},
                {6, "B36h"},
                {7, "B37h"}});
  // Four status words give the 64 counted for kind 2. No SetWordAddress call is made for any of
  // them, whereas every other word in this method gets one. Their bits are named directly in words
  // 0 to 3.
  SetBitWords(11, 2, 4);
  // Polarity varies by bit. The interlock reads O.K. at 0 and the power bits read OFF at 0. In
  // word 2, the pump's abnormal stop and overload bits read N.G. at 0.
  SetBit(11, 2, 0, 7, "Ion chamber vac interlock", "O.K.", "N.G.");
  SetBit(11, 2, 0, 2, "Ion Gun HV Tank power", "OFF", "ON");
  SetBit(11, 2, 0, 1, "IOS power", "OFF", "ON");
  SetBit(11, 2, 0, 0, "GIS power", "OFF", "ON");
  SetBit(11, 2, 1, 0, "Specimen chamber vac condition", "O.K.", "N.G.");
  SetBit(11, 2, 2, 5, "Noble Pump remoto control", "ON", "OFF");
  SetBit(11, 2, 2, 4, "Noble Pump abnormal stop", "N.G.", "O.K.");
  SetBit(11, 2, 2, 3, "Noble Pump overload error", "N.G.", "O.K.");
  SetBit(11, 2, 2, 2, "Noble Pump running", "ON", "OFF");
  SetBit(11, 2, 2, 1, "Vacuum pressure Set Point 2", "O.K.", "N.G.");
  SetBit(11, 2, 2, 0, "Vacuum pressure Set Point 1", "O.K.", "N.G.");
  // The word 3 labels end with a space that is stored as part of the text.
  SetBit(11, 2, 3, 3, "gas leak sensor ", "O.K.", "N.G.");
  SetBit(11, 2, 3, 2, "temperature control error ", "O.K.", "N.G.");
  SetBit(11, 2, 3, 1, "overheat sensor ", "O.K.", "N.G.");
  SetBit(11, 2, 3, 0, "preset temperature", "O.K.", "N.G.");
  // Three control words give 3 × 16 = 48, at B29h, B38h and B39h. All their bits are named with
  // labels only and no state texts.
  SetBitWords(11, 3, 3);
  SetWordAddress(11, 3, 0, "B29h");
  SetBit(11, 3, 0, 1, "Reset Ion Chamber Interlock");
  SetWordAddress(11, 3, 1, "B38h");
  // Word 1 names every bit from 14 down to 0; bit 15 gets no label.
  SetBit(11, 3, 1, 14, "Gas Nozzle2 Open");
  SetBit(11, 3, 1, 13, "Gas Nozzle1 Open");
  SetBit(11, 3, 1, 12, "Gas Nozzle Down");
  SetBit(11, 3, 1, 11, "Gas Nozzle3 Open");
  SetBit(11, 3, 1, 10, "Gas Nozzle4 Open");
  SetBit(11, 3, 1, 9, "Evac Valve 4 Open");
  SetBit(11, 3, 1, 8, "Evac Valve 3 Open");
  SetBit(11, 3, 1, 7, "Evac Valve 2 Open");
  SetBit(11, 3, 1, 6, "Evac Valve 1 Open");
  SetBit(11, 3, 1, 5, "Gas Line E Open");
  SetBit(11, 3, 1, 4, "Gas Line D Open");
  SetBit(11, 3, 1, 3, "Gas Line C Open");
  SetBit(11, 3, 1, 2, "Gas Line B Open");
  SetBit(11, 3, 1, 1, "Gas Line A Open");
  SetBit(11, 3, 1, 0, "VG Valve Open");
  SetWordAddress(11, 3, 2, "B39h");
  // Word 2 names bits 7 to 0, one per flow controller, from H at bit 7 down to A at bit 0.
  SetBit(11, 3, 2, 7, "Flow controller H Open");
  SetBit(11, 3, 2, 6, "Flow controller G Open");
  SetBit(11, 3, 2, 5, "Flow controller F Open");
  SetBit(11, 3, 2, 4, "Flow controller E Open");
  SetBit(11, 3, 2, 3, "Flow controller D Open");
  SetBit(11, 3, 2, 2, "Flow controller C Open");
  SetBit(11, 3, 2, 1, "Flow controller B Open");
  SetBit(11, 3, 2, 0, "Flow controller A Open");
}

// Replaces titles of the kIos2Unit unit with SetTitlesFrom, which takes a unit, a kind, a first
// entry and a list of texts. It then writes one count into counts_. No addresses or bit texts are
// touched.
void THardDefine::UseIos2AltNames() {
  // Seven texts start at entry 0, so entries 0 to 6 of the kAdc kind are the ones written. Several
  // of them carry two names joined by a slash.
  SetTitlesFrom(kIos2Unit, kAdc, 0,
                {"Align. X", "SED-T Volt / ION HV(SEID)", "SED-R Volt / ELC HV(SEID)",
                 "PMT-R Volt / ", "PMT-T Volt / ", "SED-W Volt / SED HV", "PMT-W Volt / PMT HV"});
  // The 49 texts start at entry 17, so they cover entries 17 to 65. The count written below
  // follows from this: 17 + 49 = 66. Empty strings at entries 34, 36, 41 to 48 and 61 keep the
  // later names on their entries.
  SetTitlesFrom(kIos2Unit, kDac, 17,
                {"Def. X(UPPER)",
                 "SHIFT X",
                 "Def. Y(UPPER)",
                 "SHIFT Y",
                 "Def. Y-Axis(UPPER)",
                 "Def. X-Axis(UPPER)",
                 "Stigma Scan Amp X/Y",
                 "Contrast W",
                 "Brightness W",
                 "Contrast R",
                 "Brightness R",
                 "Gamma",
                 "Contrast L",
                 "Contrast T",
                 "Phosphor",
                 "Motor Speed(8Bit)",
                 "Def. X(LOWER)",
                 "",
                 "Def. Y(LOWER)",
                 "",
                 "Def. Y-Axis(LOWER)",
                 "Def. X-Axis(LOWER)",
                 "Align. X(LOWER)",
                 "Align. Y(LOWER)",
                 "",
                 "",
                 "",
                 "",
                 "",
                 "",
                 "",
                 "",
                 "GX-UX",
                 "GY-UX",
                 "GX-UY",
                 "GY-UY",
                 "GX-LX",
                 "GY-LX",
                 "GX-LY",
                 "GY-LY",
                 "Gamma Ref2",
                 "Brightness L",
                 "Brightness T",
                 "Brightness Add",
                 "",
                 "OL-Align X(UPPER)",
                 "OL-Align Y(UPPER)",
                 "OL-Align X(LOWER)",
                 "OL-Align Y(LOWER)"});
  // counts_ is written directly rather than through SetCounts, and only for the kDac kind. Only
  // this one element is assigned, so the unit's other four counts keep whatever values they
  // already had.
  counts_[kIos2Unit][kDac] = 66;
}

}  // namespace tarvel::refdata
