// Target platform version: one platform here.
#pragma once
