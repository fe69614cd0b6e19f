// The shared child-process runner under the names the class-library tests know it by.
#pragma once

#include "qytest/child_process.h"

using Child = qytest::Process;
using ChildResult = qytest::ProcessResult;
using qytest::RunThisTest;
