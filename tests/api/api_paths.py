"""Where the API tests find the build's outputs and the sources."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("TAVRIN_SOURCE", os.path.dirname(os.path.dirname(HERE)))
BUILD = os.environ.get("TAVRIN_BUILD", os.path.join(SOURCE, "build"))
API = os.path.join(BUILD, "share", "tavrin", "api")
GENERATOR = os.path.join(SOURCE, "tools", "api", "generate_api.py")
TABLES = os.path.join(SOURCE, "tools", "api", "tables")
TSC = os.path.join(SOURCE, "tools", "api", "node_modules", ".bin", "tsc")


def skip(reason):
    print(f"SKIPPED: {reason}", flush=True)
    sys.exit(77)
