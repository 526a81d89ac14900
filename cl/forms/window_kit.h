// The forms layer's controls and helpers that window code uses together:
// the control package, fonts, icons, colours, layout and window helpers.
#pragma once

#include "DComponents/DPicture.h"
#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IListBox.h"
#include "DComponents/IPageControl.h"
#include "DComponents/TIForm.h"
#include "forms/appearance.h"
#include "forms/colorpage.h"
#include "forms/control.h"
#include "forms/fonts.h"
#include "forms/icons.h"
#include "forms/wutil.h"
#include "forms/statusbar.h"
#include "core/local_prefs.h"
#include "core/main_calls.h"
#include "core/records.h"
#include "forms/find_hooks.h"
#include "forms/form.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <functional>
#include <string>
#include <vector>
